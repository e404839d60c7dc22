#pragma once
// One piece of work with the sparse-map worker: building a new map and uploading it under a
// name, or opening saved maps, localizing against them and placing their props. The session
// owns the controllers and props it clones and destroys them when disposed (or destroyed
// without having been disposed).
#include "platform/ar/SparseMap.h"
#include "platform/engine/Engine.h"
#include "spatial_map/MapMeta.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::GameObject;
using retablo::Object;
using retablo::ParamType;
using retablo::Ref;
using retablo::SdkImage;
using retablo::SparseMapController;
using retablo::SparseMapInfo;
using retablo::SparseMapWorker;
using retablo::Value;

class MapSession;

// A reference to a session that reads as absent once the session is disposed or gone, so a
// tool that outlives its session never reaches into it.
class MapSessionRef {
public:
    MapSessionRef() = default;
    MapSessionRef(MapSession* session);
    MapSession* get() const;
    MapSession* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { session_.reset(); }

private:
    Ref<MapSession> session_;
};

// An object of its own, so that handlers it adds to its controllers end with it.
class MapSession : public Object {
public:
    class MapData {
    public:
        std::shared_ptr<MapMeta> Meta;
        Ref<SparseMapController> Controller;
        std::vector<Ref<GameObject>> Props;
    };

    Ref<SparseMapWorker> MapWorker;
    std::vector<std::shared_ptr<MapData>> Maps;

    // maps: the descriptions to open, shared with their other holders; none for a session
    // that builds.
    MapSession(SparseMapWorker* mapWorker, const std::vector<std::shared_ptr<MapMeta>>* maps);
    ~MapSession();
    MapSession(const MapSession&) = delete;
    MapSession& operator=(const MapSession&) = delete;
    std::string displayName() const override { return "MapSession"; }

    bool IsSaving() const { return isSaving_; }
    bool Saved() const { return saved_; }

    void SetupMapBuilder(SparseMapController* mapControllerTemplate);
    void Save(const std::string& name, const std::optional<SdkImage>& preview);
    void LoadMapMeta(SparseMapController* mapControllerTemplate, bool particleShow);
    // The first point of the localized map under the point in view, in world coordinates.
    std::optional<glm::vec3> HitTestOne(const glm::vec2& pointInView) const;
    static void ClearCache();
    // Destroys what the session made. An upload still under way goes on: its controller
    // stays, kept across scene loads, until the cloud answers; the answer then writes the
    // map's description and shows its popups as a session's would, and the controller goes.
    void Dispose();
    bool disposed() const { return disposed_; }

    SparseMapController* builderMapController() const { return builderMapController_.get(); }

private:
    friend class MapSessionRef;
    // Writes the description of a hosted map and shows the upload's popups; needs no session.
    static void OnHosted(const SparseMapInfo& map, bool ok, const std::string& error);
    void OnMapLoad(MapData& data, SparseMapController& controller, const SparseMapInfo& map, bool ok,
                   const std::string& error);

    Ref<SparseMapController> builderMapController_;
    bool isSaving_ = false;
    bool saved_ = false;
    bool disposed_ = false;
    // Uploads asked for and not yet answered; shared with their answers, which may come after
    // the session has gone.
    std::shared_ptr<int> uploads_ = std::make_shared<int>(0);
};

// The texts the session shows.
extern const char* const kMapGenerated;
extern const char* const kDescriptionNotSaved;

}  // namespace SpatialMap_SparseSpatialMap

namespace retablo {
// Sessions, their entries and descriptions read through paths as records.
template <>
struct ValueTraits<SpatialMap_SparseSpatialMap::MapMeta> {
    static Value To(const SpatialMap_SparseSpatialMap::MapMeta& m);
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <>
struct ValueTraits<SpatialMap_SparseSpatialMap::MapMeta::PropInfo> {
    static Value To(const SpatialMap_SparseSpatialMap::MapMeta::PropInfo& p);
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <>
struct ValueTraits<SpatialMap_SparseSpatialMap::MapSession> {
    static Value To(const SpatialMap_SparseSpatialMap::MapSession& s);
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <>
struct ValueTraits<SpatialMap_SparseSpatialMap::MapSession::MapData> {
    static Value To(const SpatialMap_SparseSpatialMap::MapSession::MapData& d);
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
}  // namespace retablo
