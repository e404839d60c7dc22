#pragma once
// Sparse spatial maps, simulated over the World: the sparse-map worker, the controllers of
// the maps it works with, the map manager with its local cache, and SDK images.
//
// A worker works under an AR session, which steps it once per frame while both run. It
// either builds or localizes (its working mode):
//   - Build: while motion tracking tracks, every feature point in the phone's view joins
//     the map of the builder controller attached to it, once, in world coordinates, which
//     are that map's own. The map being built counts as the localized map.
//   - Localize: once its localizer has started, it asks the maps of its map-manager
//     controllers to load (from the local cache, else downloaded from the cloud service)
//     and finds a loaded map by itself when the phone sees at least 10 of that map's
//     points where they were built; it loses it after 30 frames that see none of them.
//     In KeepUpdate mode it also moves on to another loaded map that it sees at least 10
//     points of while it sees fewer than 10 of the current one's. A forced localization
//     (`Localize`, the `localize` command) takes effect at the next frame and holds,
//     whatever the camera sees, until the next one.
// Localizing a map places its controller's object at the map's origin in the world, so that
// the map's own coordinates are the controller's local ones. Every event is raised on the
// main thread, from the worker's frame step or from the cloud service's.
#include "platform/ar/Session.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/engine/Registry.h"
#include "platform/render/LargeBuffer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace retablo {

class SparseMapController;
class SparseMapWorker;
class PointCloudIndex;

enum class SparseMapWorkingMode { Build, Localize };
enum class SparseMapLocalizationMode { Single, KeepUpdate };
const char* NameOf(SparseMapWorkingMode mode);
const char* NameOf(SparseMapLocalizationMode mode);

// A cloud map as the SDK describes it: its ID and the name it was hosted under.
struct SparseMapInfo {
    std::string ID;
    std::string Name;
    bool operator==(const SparseMapInfo&) const = default;
};

// An image in an SDK buffer, as hosted maps take their preview.
enum class SdkPixelFormat { RGB888, RGBA8888 };
struct SdkImage {
    SdkPixelFormat format = SdkPixelFormat::RGB888;
    int width = 0;
    int height = 0;
    // Rows from the top, tightly packed.
    std::shared_ptr<const LargeBytes> buffer;
};

// The look of a point cloud's particles.
struct PointCloudParticleParameter {
    Color StartColor{0.64f, 0.93f, 1, 1};
    float StartSize = 0.015f;
};

// Starts and stops the worker's localization.
class SparseMapLocalizer {
public:
    explicit SparseMapLocalizer(SparseMapWorker& worker) : worker_(worker) {}
    void StartLocalization();
    void StopLocalization();
    bool running() const { return running_; }

private:
    SparseMapWorker& worker_;
    bool running_ = false;
};

class SparseMapWorker : public Behaviour {
public:
    // Scene-set.
    SparseMapWorkingMode WorkingMode = SparseMapWorkingMode::Build;
    SparseMapLocalizationMode LocalizationMode = SparseMapLocalizationMode::Single;
    // Whether the worker has a localizer.
    bool UseLocalizer = true;

    // The controller, the map it loaded (or tried to), the result and an error text.
    Event<SparseMapController*, SparseMapInfo, bool, std::string> MapLoad;
    Event<SparseMapController*> MapLocalized;
    Event<SparseMapController*> MapStopLocalize;

    SparseMapWorker();
    // A clone is made from the registered fields, with no maps of its own.
    SparseMapWorker(const SparseMapWorker&) = delete;
    ~SparseMapWorker() override;

    // None when the worker has no localizer.
    SparseMapLocalizer* Localizer() { return UseLocalizer ? &localizer_ : nullptr; }
    // The map the worker is localized against (while building: the map being built).
    SparseMapController* LocalizedMap() const;
    SparseMapController* BuilderMapController() const { return builder_.get(); }
    std::vector<SparseMapController*> MapControllers() const;
    // The motion-tracking status of the session the worker runs under.
    MotionTrackingStatus TrackingStatus() const;

    // Localizes against the attached map of that ID (or, failing that, the one attached map
    // of that name) from the next frame, with the map's origin at the given world pose
    // (default: where it was built); holds until the next call. False when no map of that
    // ID, and not exactly one of that name, is attached.
    bool Localize(const std::string& idOrName, const glm::vec3& position = {0, 0, 0}, float yaw = 0);
    // Loses the localized map at the next frame, and holds none until the next call.
    void LocalizeNone();

    // One frame, as the session steps it.
    void Step(const ARSession& session);

protected:
    // Enabled workers are listed for their sessions to find (Session.cpp).
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class SparseMapController;
    friend class SparseMapLocalizer;
    void Attach(SparseMapController& c);
    void Detach(SparseMapController& c);
    void RequestLoads();
    void SetLocalized(SparseMapController* c, const glm::vec3& position, const glm::quat& rotation);
    void Build(const ARSession& session);
    void Track(const ARSession& session);

    SparseMapLocalizer localizer_{*this};
    Ref<SparseMapController> builder_;
    std::vector<Ref<SparseMapController>> controllers_;
    Ref<SparseMapController> localized_;
    int unseenFrames_ = 0;
    struct Forced {
        bool pending = false;
        bool active = false;
        std::string id;  // empty: no map
        glm::vec3 position{0, 0, 0};
        float yaw = 0;
    } forced_;
    std::vector<uint32_t> inView_;
};

class SparseMapController : public Behaviour {
public:
    enum class DataSource { MapBuilder, MapManager };

    // Scene-set, or set by the code that clones the controller.
    DataSource SourceType = DataSource::MapBuilder;
    // The cloud map a map-manager controller stands for.
    SparseMapInfo MapManagerSource;

    // The hosted map's description, whether it succeeded, and an error text.
    Event<SparseMapInfo, bool, std::string> MapHost;
    // The loaded map's description, whether it loaded, and an error text.
    Event<SparseMapInfo, bool, std::string> MapLoad;
    Event<> MapLocalized;
    Event<> MapStopLocalize;

    SparseMapController();
    // A clone is a new controller with no map yet.
    SparseMapController(const SparseMapController& o);
    ~SparseMapController() override;

    SparseMapWorker* MapWorker() const { return worker_.get(); }
    // Attaches the controller to the worker (none detaches it).
    void SetMapWorker(SparseMapWorker* worker);

    bool ShowPointCloud() const { return showPointCloud_; }
    void SetShowPointCloud(bool show) { showPointCloud_ = show; }
    // A copy of the particle settings; hand it back with the setter for a change to show.
    PointCloudParticleParameter GetPointCloudParticleParameter() const { return particles_; }
    void SetPointCloudParticleParameter(const PointCloudParticleParameter& p) { particles_ = p; }

    // The map's description once known: after hosting, or after loading.
    const std::optional<SparseMapInfo>& MapInfo() const { return info_; }
    // The name of the map: as loaded or hosted, else the cloud map it stands for.
    std::string MapName() const;
    // The map's points in its own coordinates.
    const std::vector<glm::vec3>& PointCloud() const { return points_; }
    bool Loaded() const { return loaded_; }

    // Uploads the map being built under name, with an optional preview. The result comes
    // through MapHost. Throws std::runtime_error when the request cannot be made.
    void Host(const std::string& name, const std::optional<SdkImage>& preview);
    // Points of the map within 1 degree of the ray through the point in view (x and y from
    // 0 to 1, origin at the lower left) from the phone's camera, nearest first, in the
    // map's own coordinates. Empty unless the map is its worker's localized map.
    std::vector<glm::vec3> HitTest(const glm::vec2& pointInView) const;

    // For the worker and the cloud service.
    void AddPoints(const std::vector<glm::vec3>& world, const std::vector<uint32_t>& indices);
    void SetLoadedMap(const SparseMapInfo& info, std::vector<glm::vec3> points);
    void SetInfo(const SparseMapInfo& info) { info_ = info; }

private:
    friend class SparseMapWorker;
    const PointCloudIndex& Index() const;

    Ref<SparseMapWorker> worker_;
    bool showPointCloud_ = true;
    PointCloudParticleParameter particles_;
    std::optional<SparseMapInfo> info_;
    std::vector<glm::vec3> points_;
    struct PointKey {
        std::size_t operator()(const glm::vec3& p) const;
    };
    std::unordered_set<glm::vec3, PointKey> known_;  // the built map's points, for "once"
    // By world point index, the point that joined (or was found known) from there, else
    // kNotJoined: a NaN that no world point holds.
    static constexpr glm::vec3 kNotJoined{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    std::vector<glm::vec3> joinedAt_;
    mutable std::unique_ptr<PointCloudIndex> index_;
    bool loadRequested_ = false;
    bool loaded_ = false;
};

// The map manager: the device's local cache of downloaded maps.
class SparseMapManager {
public:
    // Whether this device has a map manager (the simulated one always has).
    static bool IsAvailable();
    static void SetAvailableForTests(bool available);
    // Empties the local cache; throws std::runtime_error when it cannot.
    void Clear();

    // The cache itself, shared by every manager.
    static bool Cached(const std::string& id);
    static void Store(const SparseMapInfo& info, std::vector<glm::vec3> points);
    // Fills info and points from the cache; false when the map is not there.
    static bool Fetch(const std::string& id, SparseMapInfo& info, std::vector<glm::vec3>& points);
    static size_t CachedCount();
    static void Reset();
};

template <>
struct ValueTraits<SparseMapWorkingMode> {
    static Value To(SparseMapWorkingMode v) { return Value::Text(NameOf(v)); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <>
struct ValueTraits<SparseMapLocalizationMode> {
    static Value To(SparseMapLocalizationMode v) { return Value::Text(NameOf(v)); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};

}  // namespace retablo
