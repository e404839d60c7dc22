#include "platform/ar/WorldPicture.h"

#include "platform/ar/AR.h"
#include "platform/ar/CameraInput.h"
#include "platform/render/Art.h"
#include "platform/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <memory>

namespace retablo {
namespace {

// How far a printed picture is drawn above what it is printed on, metres.
constexpr float kPictureLift = 0.002f;

void AddBox(const WorldSurface& s, RenderInput& in) {
    const glm::vec3 lo = s.min, hi = s.max;
    auto corner = [&](int i) { return glm::vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}; };
    // Two triangles for each face, as pairs of corner indices across the face: the low and
    // the high face on x, then on y, then on z.
    static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    // A box is solid: seen from outside, a face whose inner side the eye is on lies behind
    // the others and is not drawn. From inside, every face is.
    const glm::vec3& eye = in.eye;
    const bool inside = glm::all(glm::greaterThanEqual(eye, lo)) && glm::all(glm::lessThanEqual(eye, hi));
    for (int i = 0; i < 6; ++i) {
        const int axis = i / 2;
        if (!inside && (i % 2 == 0 ? eye[axis] >= lo[axis] : eye[axis] <= hi[axis])) continue;
        const auto& f = kFaces[i];
        in.triangles.push_back({corner(f[0]), corner(f[1]), corner(f[2]), s.color, true});
        in.triangles.push_back({corner(f[0]), corner(f[2]), corner(f[3]), s.color, true});
    }
}

glm::mat4 WorldToView(const WorldView& view) {
    const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1), view.position) * glm::mat4_cast(view.rotation);
    // The view looks along +z; projections look down -z.
    return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
}

// A printed picture, lying in its local x-z plane a hair above what it is printed on: its
// picture (Targets/<name>.png in the assets folder), or plain paper.
void AddPrintedPicture(const std::string& name, const glm::vec3& position, const glm::quat& rotation, glm::vec2 size,
                       RenderInput& in) {
    const glm::vec3 x = rotation * glm::vec3(size.x * 0.5f, 0, 0);
    const glm::vec3 z = rotation * glm::vec3(0, 0, size.y * 0.5f);
    const glm::vec3 c = position + rotation * glm::vec3(0, kPictureLift, 0);
    RenderImage image;
    if (const RgbaImage* picture = ArtPicture("Targets/" + name))
        image = RenderImage::Rgba(picture->rgba.data(), picture->width, picture->height);
    const Color paper = image ? Color{1, 1, 1, 1} : kImageTargetColor;
    in.triangles.push_back({c - x - z, c + x - z, c + x + z, paper, true, image, {0, 0}, {1, 0}, {1, 1}});
    in.triangles.push_back({c - x - z, c + x + z, c - x + z, paper, true, image, {0, 0}, {1, 1}, {0, 1}});
}

// Whether the camera shows the simulated world as the phone sees it.
bool ShowsTheWorld(const Camera& camera) {
    auto* image = camera.gameObject().GetComponentInChildren<CameraImageRenderer>();
    return image && image->isActiveAndEnabled() && CameraInput::simulated();
}

// Targets that scripted tracking has found, where the phone sees them.
bool Sighted(const ImageTargetController* c) {
    return c && c->tracked() && c->scriptedSighting().seen && ImageTracker::mode() == TrackerMode::Scripted &&
           c->gameObject().activeInHierarchy();
}

const bool kSightedTargets = AddDrawnPlaceSource([](const Camera& camera, std::vector<DrawnPlace>& out) {
    if (!ShowsTheWorld(camera)) return;
    for (auto& c : ImageTargetController::ScriptedFinds()) {
        if (!Sighted(c.get())) continue;
        const ScriptedSighting& s = c->scriptedSighting();
        const Transform& t = c->gameObject().transform();
        // What lies on the picture (a video surface in its plane) is drawn a hair above the
        // picture, itself a hair above its place.
        const glm::vec3 above = s.position + s.rotation * glm::vec3(0, 2 * kPictureLift, 0);
        out.push_back({&c->gameObject(), glm::translate(glm::mat4(1), above) * glm::mat4_cast(s.rotation) *
                                             glm::scale(glm::mat4(1), t.lossyScale())});
    }
});

const bool kWorldInPictures = AddRenderSource([](const Camera& camera, RenderInput& in) {
    auto* image = camera.gameObject().GetComponentInChildren<CameraImageRenderer>();
    if (!image || !image->isActiveAndEnabled()) return;
    World& world = World::Current();
    WorldView view = world.DeviceView();
    view.aspect = camera.aspect();
    if (CameraInput::simulated()) {
        AddWorldToPicture(world, view, in);
        for (auto& c : ImageTargetController::ScriptedFinds())
            if (Sighted(c.get()) && c->scriptedSighting().showsPicture)
                AddPrintedPicture(c->targetName, c->scriptedSighting().position, c->scriptedSighting().rotation, c->size, in);
        return;
    }
    if (const vision::Image* frame = CameraInput::Frame()) {
        AddCameraFrame(*frame, CameraInput::Intrinsics(), view, in);
        return;
    }
    // Frames from outside with none to show yet: the background colour, from the phone.
    in.worldToClip = glm::perspective(glm::radians(view.fieldOfView), view.aspect, view.nearClip, view.farClip) * WorldToView(view);
    in.eye = view.position;
});

}  // namespace

void AddCameraFrame(const vision::Image& frame, const vision::Intrinsics& k, const WorldView& view, RenderInput& in) {
    if (frame.width <= 0 || frame.height <= 0 || frame.channels != 3) return;
    // The picture shows the middle of the frame that covers it (frame pixels x0.. x0 + w,
    // y0.. y0 + h); the projection is the frame's camera over that part, so what stands on a
    // target the tracker found in the frame is drawn over the target's picture.
    const double w = std::min<double>(frame.width, frame.height * double(view.aspect));
    const double h = w / double(view.aspect);
    const double x0 = (frame.width - w) / 2, y0 = (frame.height - h) / 2;
    glm::mat4 p = glm::perspective(glm::radians(view.fieldOfView), view.aspect, view.nearClip, view.farClip);
    p[0][0] = float(2 * k.fx / w);
    p[2][0] = float(1 - 2 * (k.cx - x0) / w);
    p[1][1] = float(2 * k.fy / h);
    p[2][1] = float(2 * (k.cy - y0) / h - 1);
    in.worldToClip = p * WorldToView(view);
    in.eye = view.position;
    auto held = std::make_shared<const vision::Image>(frame);
    in.backgroundImage = {held->pixels.data(), held->width, held->height, 3, size_t(held->width) * 3};
    in.held.push_back(std::move(held));
}

void AddWorldToPicture(const World& world, const WorldView& view, RenderInput& in) {
    in.worldToClip = glm::perspective(glm::radians(view.fieldOfView), view.aspect, view.nearClip, view.farClip) * WorldToView(view);
    in.eye = view.position;
    for (const WorldSurface& s : world.surfaces) AddBox(s, in);
    for (const WorldImageTarget& t : world.targets) AddPrintedPicture(t.name, t.position, t.rotation, t.size, in);
    in.points.reserve(in.points.size() + world.points.size());
    for (const glm::vec3& p : world.points) in.points.push_back({p, kFeaturePointColor});
}

}  // namespace retablo
