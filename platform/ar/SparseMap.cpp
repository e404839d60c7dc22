/*
 * Collects the feature points the phone sees into maps being built, and decides which loaded map
 * the phone is localized against. A session steps the worker, which either adds points to its
 * builder controller or requests loads, applies a forced localization and otherwise judges maps by
 * their visible points. Changes of the localized map all go through SetLocalized, which also
 * places the map and raises the events. Controllers and workers refer to each other, and
 * SetMapWorker keeps both sides in step. Downloaded points go into one shared cache, keyed by map
 * ID, before they reach a controller.
 */
#include "platform/ar/SparseMap.h"

#include "platform/ar/CloudMaps.h"
#include "platform/ar/PointCloudIndex.h"
#include "platform/ar/World.h"
#include "platform/engine/Reset.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace retablo {
namespace {

// The phone finds a map when it sees this many of its points, and loses it after this many
// frames that see none.
constexpr int kPointsToFind = 10;
constexpr int kFramesToLose = 30;

// How many of the map's points (in world coordinates, where they were built) the view
// sees, counting no further than enough; the map's index passes over what is out of view.
int Seen(const World& world, const ViewFrustum& view, const PointCloudIndex& index, int enough) {
    // Map points are used as world points directly, which holds because maps are built in world
    // coordinates; the controller's current pose plays no part. Occlusion is tested only for
    // points inside the frustum.
    return index.CountInFrustum(view, [&](const glm::vec3& p) { return !world.Occluded(view.position, p); }, enough);
}

struct Cache {
    std::map<std::string, std::pair<SparseMapInfo, std::vector<glm::vec3>>> maps;
    bool available = true;
};
Cache& TheCache() {
    static Cache cache;
    return cache;
}

const bool kSparseMapResets = RegisterReset(Service::SparseMapCache, &SparseMapManager::Reset);

}  // namespace

const char* NameOf(SparseMapWorkingMode mode) { return mode == SparseMapWorkingMode::Build ? "Build" : "Localize"; }
const char* NameOf(SparseMapLocalizationMode mode) {
    return mode == SparseMapLocalizationMode::Single ? "Single" : "KeepUpdate";
}

// ---- Localizer ----

void SparseMapLocalizer::StartLocalization() {
    // Starting also takes the worker out of Build mode, so an attached builder stops growing;
    // stopping does not switch the mode back.
    running_ = true;
    worker_.WorkingMode = SparseMapWorkingMode::Localize;
}

void SparseMapLocalizer::StopLocalization() {
    running_ = false;
    worker_.SetLocalized(nullptr, {0, 0, 0}, {1, 0, 0, 0});
}

// ---- Worker ----

SparseMapWorker::SparseMapWorker() = default;
SparseMapWorker::~SparseMapWorker() = default;

SparseMapController* SparseMapWorker::LocalizedMap() const {
    // In Build mode this is the builder even before it has any points, and null when none is
    // attached.
    return WorkingMode == SparseMapWorkingMode::Build ? builder_.get() : localized_.get();
}

std::vector<SparseMapController*> SparseMapWorker::MapControllers() const {
    // Returns a separate list of the live controllers, so callers can loop over it while event
    // handlers attach or detach maps.
    std::vector<SparseMapController*> out;
    for (auto& c : controllers_)
        if (c) out.push_back(c.get());
    return out;
}

MotionTrackingStatus SparseMapWorker::TrackingStatus() const {
    const ARSession* session = gameObject().GetComponentInParent<ARSession>(true);
    return session ? session->TrackingStatus() : MotionTrackingStatus::NotTracking;
}

void SparseMapWorker::Attach(SparseMapController& c) {
    // The source type is read here once, so it must be set before the controller is given its
    // worker. A second builder replaces the first, and attaching one switches the worker to Build;
    // a map-manager controller leaves the mode alone.
    if (c.SourceType == SparseMapController::DataSource::MapBuilder) {
        builder_ = Ref<SparseMapController>(c);
        WorkingMode = SparseMapWorkingMode::Build;
    } else {
        controllers_.emplace_back(c);
    }
}

void SparseMapWorker::Detach(SparseMapController& c) {
    if (builder_ == &c) builder_.reset();
    // Sweeps out references to destroyed controllers along with the one leaving.
    std::erase_if(controllers_, [&](const Ref<SparseMapController>& r) { return !r || r == &c; });
    if (localized_ == &c) SetLocalized(nullptr, {0, 0, 0}, {1, 0, 0, 0});
}

bool SparseMapWorker::Localize(const std::string& idOrName, const glm::vec3& position, float yaw) {
    std::string id;
    for (SparseMapController* c : MapControllers())
        if (c->MapManagerSource.ID == idOrName) id = idOrName;
    // A map is named by its ID, or by its name where exactly one opened map has that name.
    if (id.empty()) {
        int named = 0;
        for (SparseMapController* c : MapControllers())
            if (c->MapManagerSource.Name == idOrName) {
                id = c->MapManagerSource.ID;
                ++named;
            }
        // An ambiguous name is refused: with two attached maps of the same name the count is 2,
        // and any earlier request stays as it was.
        if (named != 1) return false;
    }
    // Only records the request; Track applies it once the map is loaded, and a newer call replaces
    // one still waiting.
    forced_ = {true, forced_.active, id, position, yaw};
    return true;
}

// An empty ID stands for no map, which Track treats as ready at once.
void SparseMapWorker::LocalizeNone() { forced_ = {true, forced_.active, "", {0, 0, 0}, 0}; }

void SparseMapWorker::SetLocalized(SparseMapController* c, const glm::vec3& position, const glm::quat& rotation) {
    // Every call restarts the count of unseen frames, even when the map stays the same.
    unseenFrames_ = 0;
    if (c) {
        Transform& t = c->gameObject().transform();
        t.SetPosition(position);
        t.SetRotation(rotation);
    }
    SparseMapController* old = localized_.get();
    // The same map again is only moved to the new pose, without events.
    if (old == c) return;
    // The pose and the reference are both set before any event, so handlers already see the new
    // state. The old map's stop events come before the new map's start events.
    localized_ = Ref<SparseMapController>(c);
    if (old) {
        old->MapStopLocalize.Invoke();
        MapStopLocalize.Invoke(old);
    }
    // A stop handler may itself have changed the localized map, for instance by detaching this
    // one; the start events are raised only if it is still current.
    if (c && localized_ == c) {
        c->MapLocalized.Invoke();
        MapLocalized.Invoke(c);
    }
}

void SparseMapWorker::RequestLoads() {
    for (SparseMapController* c : MapControllers()) {
        if (c->loadRequested_) continue;
        // Set before the request and not cleared afterwards, so each controller asks once and a
        // failed load is not repeated.
        c->loadRequested_ = true;
        const SparseMapInfo source = c->MapManagerSource;
        // A download can finish after either object is gone, so the callback holds references it
        // can test rather than bare pointers.
        Ref<SparseMapController> controller(c);
        Ref<SparseMapWorker> worker(this);
        auto done = [controller, worker, source](bool ok, const std::string& error, const SparseMapInfo& info,
                                                 std::vector<glm::vec3> points) {
            // The cache gets its copy before the points are moved into the controller below; the
            // other way round it would store an emptied vector. It is filled even if the
            // controller has gone, so the download still serves a later request.
            if (ok) SparseMapManager::Store(info, points);
            if (!controller) return;
            if (ok) controller->SetLoadedMap(info, std::move(points));
            // After a failure the reply's description is not used; listeners are told the map that
            // was asked for.
            const SparseMapInfo told = ok ? info : source;
            controller->MapLoad.Invoke(told, ok, error);
            // The controller is tested again because its own handler, just run, may have destroyed
            // it.
            if (worker && controller) worker->MapLoad.Invoke(controller.get(), told, ok, error);
        };
        SparseMapInfo info;
        std::vector<glm::vec3> points;
        // A cached map completes right here, so its load events are raised during this step and
        // Track can localize against it in the same frame. Only a miss goes to the cloud service.
        if (SparseMapManager::Fetch(source.ID, info, points)) done(true, "", info, std::move(points));
        else CloudMapService::Download(source.ID, std::move(done));
    }
}

void SparseMapWorker::Step(const ARSession& session) {
    std::erase_if(controllers_, [](const Ref<SparseMapController>& r) { return !r; });
    if (WorkingMode == SparseMapWorkingMode::Build) Build(session);
    else Track(session);
}

void SparseMapWorker::Build(const ARSession& session) {
    // Limited tracking adds nothing either, only full tracking does.
    if (session.TrackingStatus() != MotionTrackingStatus::Tracking || !builder_) return;
    const World& world = World::Current();
    world.PointsInView(world.DeviceView(), inView_);
    builder_->AddPoints(world.points, inView_);
}

void SparseMapWorker::Track(const ARSession& session) {
    // Until the localizer starts, not even loads are requested.
    if (!localizer_.running()) return;
    RequestLoads();
    if (forced_.pending) {
        SparseMapController* target = nullptr;
        bool ready = forced_.id.empty();
        for (SparseMapController* c : MapControllers())
            if (c->MapManagerSource.ID == forced_.id && c->Loaded()) {
                target = c;
                ready = true;
                break;
            }
        if (ready) {
            // Cleared before SetLocalized raises its events, so that a handler calling Localize
            // again leaves a new pending request that is not wiped out here.
            forced_.pending = false;
            forced_.active = true;
            // Yaw is in degrees about the vertical axis: 90 gives the quaternion w 0.707, y 0.707.
            SetLocalized(target, forced_.position, glm::angleAxis(glm::radians(forced_.yaw), glm::vec3(0, 1, 0)));
        }
    }
    // A forced result, or one still waiting for its map, shuts out the search by sight below.
    // While it waits, the current map stays localized.
    if (forced_.active || forced_.pending) return;

    const World& world = World::Current();
    const ViewFrustum view(world.DeviceView());
    const bool tracking = session.TrackingStatus() == MotionTrackingStatus::Tracking;
    int seenCurrent = 0;
    if (SparseMapController* current = localized_.get()) {
        // Without full tracking the current map counts as unseen, so poor tracking also uses up
        // the 30 frames.
        seenCurrent = tracking ? Seen(world, view, current->Index(), kPointsToFind) : 0;
        // One visible point is enough to keep a map, though finding it takes 10. After 29 unseen
        // frames a single point sets the count to 0; a thirtieth unseen frame loses the map.
        if (seenCurrent > 0) unseenFrames_ = 0;
        else if (++unseenFrames_ >= kFramesToLose) SetLocalized(nullptr, {0, 0, 0}, {1, 0, 0, 0});
    }
    if (!tracking) return;
    // A map lost just above leaves the reference empty, so a search can start in the same frame.
    // With 4 points of the current map in view, Single stays put while KeepUpdate looks for
    // another.
    const bool looking = !localized_ || (LocalizationMode == SparseMapLocalizationMode::KeepUpdate &&
                                         seenCurrent < kPointsToFind);
    if (!looking) return;
    for (SparseMapController* c : MapControllers()) {
        if (c == localized_.get() || !c->Loaded()) continue;
        // The first map in attachment order with enough points wins, not the one with the most. It
        // gets the identity pose because its points already are world coordinates.
        if (Seen(world, view, c->Index(), kPointsToFind) >= kPointsToFind) {
            SetLocalized(c, {0, 0, 0}, {1, 0, 0, 0});
            break;
        }
    }
}

// ---- Controller ----

std::size_t SparseMapController::PointKey::operator()(const glm::vec3& p) const {
    uint32_t bits[3];
    // Copying the bytes reads the floats' bits without breaking aliasing rules. Each coordinate is
    // mixed in before a multiplication, so their order affects the hash; the unsigned product
    // simply wraps.
    std::memcpy(bits, &p, sizeof bits);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    return static_cast<std::size_t>(h);
}

SparseMapController::SparseMapController() = default;
// Only settings are copied. The worker, points and load state start empty, so a clone must be
// attached by SetMapWorker and loads for itself.
SparseMapController::SparseMapController(const SparseMapController& o)
    : Behaviour(o), SourceType(o.SourceType), MapManagerSource(o.MapManagerSource),
      showPointCloud_(o.showPointCloud_), particles_(o.particles_) {}

// Defined here because destroying the unique_ptr needs the full PointCloudIndex type, which the
// header only declares.
SparseMapController::~SparseMapController() = default;

void SparseMapController::SetMapWorker(SparseMapWorker* worker) {
    if (worker_.get() == worker) return;
    // The old worker lets go while worker_ still names it, so handlers of the stop events raised
    // by Detach see the old link. The new link is in place before Attach runs.
    if (SparseMapWorker* old = worker_.get()) old->Detach(*this);
    worker_ = Ref<SparseMapWorker>(worker);
    if (worker) worker->Attach(*this);
}

std::string SparseMapController::MapName() const {
    // A builder's map has no name until it has been hosted; the source name serves only
    // map-manager controllers.
    if (info_) return info_->Name;
    return SourceType == DataSource::MapManager ? MapManagerSource.Name : std::string();
}

void SparseMapController::Host(const std::string& name, const std::optional<SdkImage>& preview) {
    // Both checks throw before anything is sent, so MapHost is not raised for them.
    if (SourceType != DataSource::MapBuilder) throw std::runtime_error("only a map builder's controller hosts a map");
    if (!worker_) throw std::runtime_error("the controller is not attached to a sparse-map worker");
    Ref<SparseMapController> self(this);
    CloudMapService::Host(name, points_, preview, [self](const SparseMapInfo& info, bool ok, const std::string& error) {
        if (!self) return;
        // Stored before the event, so handlers can already read MapInfo; a failed upload leaves
        // the earlier description.
        if (ok) self->info_ = info;
        self->MapHost.Invoke(info, ok, error);
    });
}

const PointCloudIndex& SparseMapController::Index() const {
    // Comparing counts is enough because AddPoints only appends: growth from 500 to 503 points
    // forces a rebuild. SetLoadedMap could swap in just as many points, so it drops the index
    // itself.
    if (!index_ || index_->size() != points_.size()) {
        // Frees the old tree first, so two never exist at once.
        index_.reset();
        index_ = std::make_unique<PointCloudIndex>(points_);
    }
    return *index_;
}

std::vector<glm::vec3> SparseMapController::HitTest(const glm::vec2& pointInView) const {
    std::vector<glm::vec3> out;
    // The object's pose ties the map to the world only while the map is localized. The test for no
    // points also avoids building an index for nothing.
    if (!worker_ || worker_->LocalizedMap() != this || points_.empty()) return out;
    const WorldView view = World::Current().DeviceView();
    const Transform& t = gameObject().transform();
    const glm::quat toMap = glm::inverse(t.rotation());
    // Undoes the controller's pose: translation first, then rotation. With the map unrotated at
    // (2, 0, 0) and the phone at (5, 0, 0), the origin becomes (3, 0, 0). The direction is only
    // rotated, and normalized because Cone expects a unit vector.
    const glm::vec3 origin = toMap * (view.position - t.position());
    const glm::vec3 direction = glm::normalize(toMap * view.RayDirection(pointInView));
    std::vector<uint32_t> hits;
    // One degree is a radius of about 0.035 at a distance of 2.
    Index().Cone(origin, direction, 1.f, hits);
    out.reserve(hits.size());
    for (uint32_t i : hits) out.push_back(points_[i]);
    return out;
}

void SparseMapController::AddPoints(const std::vector<glm::vec3>& world, const std::vector<uint32_t>& indices) {
    // A point seen again where the world held it when it joined is known without asking the
    // set, so a frame costs as much for a map of a million points as for an empty one. The
    // set still decides every point new at its index: the world may have changed there.
    if (joinedAt_.size() < world.size()) joinedAt_.resize(world.size(), kNotJoined);
    for (uint32_t i : indices) {
        const glm::vec3& p = world[i];
        glm::vec3& at = joinedAt_[i];
        // A bitwise comparison, so any change in a coordinate, however small, sends the point on
        // to the set.
        if (std::memcmp(&at, &p, sizeof p) == 0) continue;
        // If indices 4 and 9 hold equal coordinates, the first is appended and the second finds
        // them known. A world point that moves joins again at its new place, and the old one stays
        // in the map.
        if (known_.insert(p).second) points_.push_back(p);
        at = p;
    }
}

void SparseMapController::SetLoadedMap(const SparseMapInfo& info, std::vector<glm::vec3> points) {
    info_ = info;
    // The index refers to points_, so it goes before the points are replaced.
    index_.reset();
    points_ = std::move(points);
    loaded_ = true;
}

// ---- Manager ----

bool SparseMapManager::IsAvailable() { return TheCache().available; }
void SparseMapManager::SetAvailableForTests(bool available) { TheCache().available = available; }
void SparseMapManager::Clear() { TheCache().maps.clear(); }
bool SparseMapManager::Cached(const std::string& id) { return TheCache().maps.count(id) > 0; }
void SparseMapManager::Store(const SparseMapInfo& info, std::vector<glm::vec3> points) {
    // Storing an ID again replaces its earlier entry.
    TheCache().maps[info.ID] = {info, std::move(points)};
}
bool SparseMapManager::Fetch(const std::string& id, SparseMapInfo& info, std::vector<glm::vec3>& points) {
    auto it = TheCache().maps.find(id);
    if (it == TheCache().maps.end()) return false;
    // Copies out, so the caller may move the points on without emptying the cache; a miss leaves
    // both arguments untouched.
    info = it->second.first;
    points = it->second.second;
    return true;
}
size_t SparseMapManager::CachedCount() { return TheCache().maps.size(); }
// Unlike Clear, this also makes the manager available again.
void SparseMapManager::Reset() { TheCache() = Cache{}; }

// ---- Registry ----

RETABLO_CLASS(SparseMapWorker, Behaviour) {
    c.Field("WorkingMode", &SparseMapWorker::WorkingMode);
    c.Field("LocalizationMode", &SparseMapWorker::LocalizationMode);
    c.Field("UseLocalizer", &SparseMapWorker::UseLocalizer);
    c.CloneFromFields();
    c.Property("Localizing", [](const SparseMapWorker& w) {
        // Localizer() is not const, hence the casts; nothing is modified. A worker without a
        // localizer reads as not localizing.
        return const_cast<SparseMapWorker&>(w).Localizer() && const_cast<SparseMapWorker&>(w).Localizer()->running();
    });
    c.Property("LocalizedMap", [](const SparseMapWorker& w) { return Ref<SparseMapController>(w.LocalizedMap()); });
    c.Property("BuilderMapController",
               [](const SparseMapWorker& w) { return Ref<SparseMapController>(w.BuilderMapController()); });
    c.Property("MapControllers", [](const SparseMapWorker& w) {
        std::vector<Ref<SparseMapController>> out;
        for (auto* m : w.MapControllers()) out.emplace_back(m);
        return out;
    });
    c.Property("TrackingStatus", [](const SparseMapWorker& w) { return w.TrackingStatus(); });
}

RETABLO_CLASS(SparseMapController, Behaviour) {
    c.Property("SourceType", [](const SparseMapController& m) {
        return std::string(m.SourceType == SparseMapController::DataSource::MapBuilder ? "MapBuilder" : "MapManager");
    });
    c.Property("MapName", [](const SparseMapController& m) { return m.MapName(); });
    c.Property("MapID", [](const SparseMapController& m) {
        // The ID from hosting or loading comes first, then the configured one, so a map-manager
        // controller shows its ID before its load ends.
        return m.MapInfo() ? m.MapInfo()->ID : m.MapManagerSource.ID;
    });
    c.Property("MapWorker", [](const SparseMapController& m) { return Ref<SparseMapWorker>(m.MapWorker()); });
    c.Property("Loaded", [](const SparseMapController& m) { return m.Loaded(); });
    c.Property("ShowPointCloud", [](const SparseMapController& m) { return m.ShowPointCloud(); });
    c.Property("PointCloudCount", [](const SparseMapController& m) { return m.PointCloud().size(); });
    c.Property("PointCloudStartColor",
               [](const SparseMapController& m) { return m.GetPointCloudParticleParameter().StartColor; });
}

}  // namespace retablo
