/*
 * Turns the scene into world-space triangles and lines for one camera, and passes the rendered
 * picture through the image handlers on its object. CollectScene runs the registered render
 * sources, gathers the drawn places, then walks down from each root, where AddMesh and AddSprite
 * append to the same RenderInput. OnPostRender renders that input into a temporary texture and
 * chains the handlers from there to the target. The lists of sources and overlays are filled by
 * the Add functions and outlast a reset of the Cameras service, which empties just the list of
 * enabled cameras.
 */
#include "platform/render/Camera.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"
#include "platform/render/Art.h"
#include "platform/render/Graphics.h"
#include "platform/render/Mesh.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace retablo {
namespace {
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}
const bool kCameraResets = RegisterReset(Service::Cameras, [] { Enabled().clear(); });
std::vector<RenderSource>& Sources() {
    static std::vector<RenderSource> sources;
    return sources;
}

glm::mat4 LocalMatrix(const Transform& t) {
    // Read from the right: a point is scaled, then turned, then moved. With scale 2, no rotation
    // and position 5 on x, a point at x = 1 lands at 7; another order would scale or turn the
    // offset as well.
    return glm::translate(glm::mat4(1), t.localPosition()) * glm::mat4_cast(t.localRotation()) * glm::scale(glm::mat4(1), t.localScale());
}

glm::mat4 LocalToWorld(const Transform& t) {
    const glm::mat4 m = LocalMatrix(t);
    return t.parent() ? LocalToWorld(*t.parent()) * m : m;
}

std::vector<SurfaceImageSource>& SurfaceSources() {
    static std::vector<SurfaceImageSource> sources;
    return sources;
}

std::vector<DrawnPlaceSource>& PlaceSources() {
    static std::vector<DrawnPlaceSource> sources;
    return sources;
}

// An object's world matrix in the picture: where a drawn place puts it (or one of its
// ancestors), else where its transform does.
glm::mat4 DrawnMatrix(const GameObject& g, const glm::mat4* placed) { return placed ? *placed : LocalToWorld(g.transform()); }

void AddMesh(const GameObject& g, RenderInput& in, const glm::mat4* placed) {
    auto* renderer = g.GetComponent<MeshRenderer>();
    auto* outline = g.GetComponent<Outline>();
    const bool drawn = renderer && renderer->isActiveAndEnabled();
    const bool outlined = outline && outline->isActiveAndEnabled();
    // An outline is enough to go on without a visible renderer, but it needs a real mesh, since
    // the box stands in for a drawn renderer alone.
    if (!drawn && !outlined) return;
    auto* filter = g.GetComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh() : nullptr;
    // A renderer without a mesh shows its object as a box.
    if (!mesh && drawn) mesh = &Mesh::Cube();
    if (!mesh || !mesh->Valid()) return;
    const glm::mat4 m = DrawnMatrix(g, placed);
    // Vertices are transformed once, in mesh order, so the triangles and the outline's edges below
    // can share them by index.
    std::vector<glm::vec3> world;
    world.reserve(mesh->vertices.size());
    for (const glm::vec3& v : mesh->vertices) world.push_back(glm::vec3(m * glm::vec4(v, 1)));
    if (drawn) {
        Color colour = renderer->color();
        const Material* material = renderer->sharedMaterial.get();
        bool lit = !material || material->shader == Shader::Standard;
        RenderImage image;
        if (material && material->mainTexture) image = RenderImage::Of(*material->mainTexture);
        // The first source that accepts the object wins, and the order is that of registration.
        // Its image replaces the material's texture, even when empty, in which case its colour
        // replaces the renderer's; either way the surface is unlit.
        for (auto& source : SurfaceSources()) {
            SurfaceImage surface;
            if (!source(g, surface)) continue;
            image = surface.image;
            // The holder travels with the input, so that it lasts as long as the triangles that
            // use its image.
            if (surface.holder) in.held.push_back(std::move(surface.holder));
            if (!image) colour = surface.color;
            lit = false;
            break;
        }
        // Texture coordinates: the mesh's own extent in its x-y plane, as a quad shows a
        // picture across its face.
        const Bounds b = mesh->bounds();
        // Maps a vertex's place in the bounds to 0..1: with x running from -0.5 to 0.5, a vertex
        // at 0.25 gets 0.75. An axis without extent gives 0 instead of dividing by zero.
        auto uv = [&](int i) {
            const glm::vec3& v = mesh->vertices[static_cast<size_t>(i)];
            return glm::vec2(b.size.x > 0 ? (v.x - b.min().x) / b.size.x : 0, b.size.y > 0 ? (v.y - b.min().y) / b.size.y : 0);
        };
        // Indices left over after the last whole triangle are ignored: 7 indices make two
        // triangles.
        for (size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
            const int ia = mesh->triangles[i], ib = mesh->triangles[i + 1], ic = mesh->triangles[i + 2];
            RenderTriangle t{world[ia], world[ib], world[ic], colour, lit};
            // A see-through colour (the dense mesh's) is blended over what is behind it.
            t.blend = colour.a < 1;
            if (image) {
                t.image = image;
                t.uvA = uv(ia);
                t.uvB = uv(ib);
                t.uvC = uv(ic);
            }
            in.triangles.push_back(t);
        }
    }
    if (outlined)
        for (auto [a, b] : mesh->FeatureEdges())
            in.lines.push_back({world[a], world[b], outline->outlineColor, outline->outlineWidth});
}

void AddSprite(const GameObject& g, RenderInput& in, const glm::mat4* placed) {
    const auto* renderer = g.GetComponent<SpriteRenderer>();
    if (!renderer || !renderer->isActiveAndEnabled() || !renderer->sprite) return;
    const Sprite& sprite = *renderer->sprite;
    const RgbaImage* picture = ArtPicture("Sprites/" + sprite.name());
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!picture || !(sprite.pixelsPerUnit > 0)) return;
    // Size in local units: 200 pixels at 100 per unit are 2 units wide, so the corners lie at -1
    // and 1 around the object's origin. A tiny pixelsPerUnit can overflow to infinity, hence the
    // check below.
    const float w = static_cast<float>(picture->width) / sprite.pixelsPerUnit;
    const float h = static_cast<float>(picture->height) / sprite.pixelsPerUnit;
    if (!std::isfinite(w) || !std::isfinite(h)) return;
    const glm::mat4 m = DrawnMatrix(g, placed);
    auto corner = [&](float x, float y) { return glm::vec3(m * glm::vec4(x * w * 0.5f, y * h * 0.5f, 0, 1)); };
    const glm::vec3 a = corner(-1, -1), b = corner(1, -1), c = corner(1, 1), d = corner(-1, 1);
    // Flipping swaps the texture coordinates and leaves the corners where they are: flipX makes u
    // run from 1 to 0 between left and right.
    const float u0 = renderer->flipX ? 1.f : 0.f, u1 = 1 - u0, v0 = renderer->flipY ? 1.f : 0.f, v1 = 1 - v0;
    const RenderImage image = RenderImage::Rgba(picture->rgba.data(), picture->width, picture->height);
    // The quad is split along its diagonal from a to c, and both halves must give those two
    // corners the same texture coordinates or the picture would break at the seam.
    RenderTriangle first{a, b, c, renderer->color, false, image, {u0, v0}, {u1, v0}, {u1, v1}};
    first.blend = true;
    RenderTriangle second{a, c, d, renderer->color, false, image, {u0, v0}, {u1, v1}, {u0, v1}};
    second.blend = true;
    in.triangles.push_back(first);
    in.triangles.push_back(second);
}

// Below a drawn place (placed set: the parent's matrix in the picture), every object's
// matrix is its parent's times its own.
void AddObjects(const GameObject& g, RenderInput& in, const std::vector<DrawnPlace>& places, const glm::mat4* placed) {
    // An inactive object ends the walk here, so its children are not visited either.
    if (!g.activeInHierarchy()) return;
    glm::mat4 here;
    if (placed) {
        here = *placed * LocalMatrix(g.transform());
        // Points at this call's own matrix, which stays alive while the children below are added.
        placed = &here;
    }
    // A place listed for this very object overrides what it inherited from a placed ancestor, and
    // its children then follow it. Should the object be listed twice, the later entry wins.
    for (const DrawnPlace& p : places)
        if (p.object == &g) placed = &p.localToWorld;
    AddMesh(g, in, placed);
    AddSprite(g, in, placed);
    for (auto& child : g.children()) AddObjects(*child, in, places, placed);
}
}  // namespace

bool AddDrawnPlaceSource(DrawnPlaceSource source) {
    // Sources run in the order they are added. The constant true lets a registration serve as the
    // initialiser of a namespace-scope variable.
    PlaceSources().push_back(std::move(source));
    return true;
}

bool AddSurfaceImageSource(SurfaceImageSource source) {
    SurfaceSources().push_back(std::move(source));
    return true;
}

std::vector<ScreenOverlay>& Overlays() {
    static std::vector<ScreenOverlay> overlays;
    return overlays;
}

bool AddScreenOverlay(ScreenOverlay overlay) {
    Overlays().push_back(std::move(overlay));
    return true;
}

void DrawScreenOverlays(Texture& screen) {
    for (auto& overlay : Overlays()) overlay(screen);
}

bool AddRenderSource(RenderSource source) {
    Sources().push_back(std::move(source));
    return true;
}

void Camera::OnEnable() {
    Engine::Instance().AddCamera(this);
    Enabled().push_back(this);
}
void Camera::OnDisable() {
    Engine::Instance().RemoveCamera(this);
    // Does nothing when a reset has already emptied the list.
    std::erase(Enabled(), this);
}

Camera* Camera::main() {
    // The first camera flagged isMain in the order of enabling, else the one enabled first; null
    // when none is enabled.
    for (Camera* c : Enabled())
        if (c->isMain) return c;
    return Enabled().empty() ? nullptr : Enabled().front();
}

RenderInput Camera::CollectScene() const {
    RenderInput in;
    in.worldToClip = projectionMatrix() * worldToCameraMatrix();
    in.eye = gameObject().transform().position();
    in.background = backgroundColor;
    for (auto& source : Sources()) source(*this, in);
    std::vector<DrawnPlace> places;
    // The places must be complete before the walk, because AddObjects keeps pointers to matrices
    // inside this vector, and growing it would leave them dangling.
    for (auto& source : PlaceSources()) source(*this, places);
    for (GameObject* root : Engine::Instance().Roots()) AddObjects(*root, in, places, nullptr);
    return in;
}

void Camera::Render(Texture& target) const { RenderScene(CollectScene(), target); }

void Camera::OnPostRender() {
    std::vector<IRenderImageHandler*> handlers;
    for (Behaviour* b : gameObject().GetComponents<Behaviour>())
        if (b->isActiveAndEnabled())
            if (auto* h = dynamic_cast<IRenderImageHandler*>(b)) handlers.push_back(h);
    if (handlers.empty()) return;
    RenderTexture* source = &RenderTexture::GetTemporary(pixelWidth(), pixelHeight(), 24);
    Render(*source);
    RenderTexture* destination = targetTexture.get();
    for (size_t i = 0; i < handlers.size(); ++i) {
        // The last handler writes to the target texture, the others to a fresh temporary. With
        // three handlers the picture goes scene, T1, T2, T3, target.
        RenderTexture* out = destination;
        if (i + 1 < handlers.size()) {
            // The next handler reads what this one drew: black where it drew nothing.
            out = &RenderTexture::GetTemporary(pixelWidth(), pixelHeight(), 24);
            std::ranges::fill(out->GetRawTextureData(), uint8_t{0});
        }
        handlers[i]->OnRenderImage(*source, out);
        // Each temporary is released once its reader is done. The target becomes source only as
        // the loop ends, so it is not released.
        RenderTexture::ReleaseTemporary(source);
        source = out;
    }
}

RETABLO_CLASS(Camera, Lens) {
    c.Field("backgroundColor", &Camera::backgroundColor);
    c.Field("targetTexture", &Camera::targetTexture);
}

}  // namespace retablo
