/*
 * Runs a map session along two paths. To build, SetupMapBuilder clones a controller, Save hands
 * the map to its Host, and the answer arrives through MapHost, where OnHosted stores the
 * description and queues the popups. To open saved maps, the constructor wraps each description in
 * an entry, LoadMapMeta clones a controller for it, and OnMapLoad places the props once that map
 * has loaded. SetupMapBuilder has to come before Save, which otherwise ends in a failure popup.
 * Dispose ends both paths, and the upload count shared with the handlers decides whether the
 * builder outlives it.
 */
#include "spatial_map/MapSession.h"

#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/PropCollection.h"

#include <exception>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

constexpr const char* kFailToHost = "Fail to host map: ";
constexpr const char* kNameNotice =
    "Notice: map name can be changed on website,\n"
    "while the SDK side will not get updated until map cache cleared and a re-download has been triggered.";
constexpr const char* kFailToGenerate = "Fail to generate Map";
constexpr const char* kLoadNotice =
    "Notice: load map will not trigger a download in this sample.\n"
    "The map comes from the SDK's local map cache, which is never cleared on its own.\n"
    "The cloud service's count of map requests does not rise; the SDK maker's website tells more.";
constexpr const char* kMissingTemplet = "Missing prop templet: ";
// Passed to PopupMessages::Enqueue with each text. The larger value also goes with the two long
// notices, not only with failures.
constexpr double kConfirmation = 3, kFailure = 5;
const Color kLocalizedColor = Color::FromBytes(11, 205, 255, 255);
const Color kStoppedColor = Color::FromBytes(163, 236, 255, 255);

// Reads the whole parameter set, changes the colour and writes the set back, so the other particle
// settings keep their values.
void SetStartColor(SparseMapController& controller, const Color& color) {
    PointCloudParticleParameter p = controller.GetPointCloudParticleParameter();
    p.StartColor = color;
    controller.SetPointCloudParticleParameter(p);
}

}  // namespace

const char* const kMapGenerated = "Map Generated";
const char* const kDescriptionNotSaved =
    "Map uploaded, but its description could not be saved on this device: the map cannot be opened here.";

MapSessionRef::MapSessionRef(MapSession* session) : session_(session) {}

// Two tests are needed: the reference may be empty, or the session may still exist but be
// disposed. operator-> passes this result on, so it gives null for a disposed session and callers
// must test the reference first.
MapSession* MapSessionRef::get() const {
    MapSession* s = session_.get();
    return s && !s->disposed_ ? s : nullptr;
}

// A null list leaves Maps empty, as a building session wants. Each entry starts with its
// description alone; LoadMapMeta fills in Controller and OnMapLoad fills in Props.
MapSession::MapSession(SparseMapWorker* mapWorker, const std::vector<std::shared_ptr<MapMeta>>* maps)
    : MapWorker(mapWorker) {
    if (!maps) return;
    for (const auto& meta : *maps) {
        auto data = std::make_shared<MapData>();
        data->Meta = meta;
        Maps.push_back(std::move(data));
    }
}

MapSession::~MapSession() {
    if (!disposed_) Dispose();
}

// When the template is null or its clone carries no controller, builderMapController_ stays empty;
// nothing is reported here, but a later Save shows the failure.
void MapSession::SetupMapBuilder(SparseMapController* mapControllerTemplate) {
    if (!mapControllerTemplate) return;
    GameObject& clone = GameObject::Instantiate(mapControllerTemplate->gameObject());
    builderMapController_ = Ref<SparseMapController>(clone.GetComponent<SparseMapController>());
    if (!builderMapController_) return;
    builderMapController_->SourceType = SparseMapController::DataSource::MapBuilder;
    builderMapController_->SetMapWorker(MapWorker.get());
    builderMapController_->SetShowPointCloud(true);
}

// Returns before the outcome is known. Whatever is thrown up to and including the call to Host is
// shown here as a popup and ends the saving state at once; otherwise isSaving_ stays true until
// the handler receives the answer.
void MapSession::Save(const std::string& name, const std::optional<SdkImage>& preview) {
    isSaving_ = true;
    // A disposed session counts as having no builder, even while its old one is being kept for an
    // upload under way.
    SparseMapController* builder = disposed_ ? nullptr : builderMapController_.get();
    try {
        if (!builder) throw std::runtime_error("the session has no map builder");
        // The handler serves this one upload: a retry after a failure adds its own, so each
        // upload is answered once. It answers without the session, which it only reads
        // through a reference: an upload outlives the session's disposal.
        auto id = std::make_shared<Event<SparseMapInfo, bool, std::string>::Id>(0);
        Ref<SparseMapController> from(builder);
        Ref<MapSession> session(this);
        // The handler holds its own share of the counter, so it can still count down after the
        // session and its uploads_ member are gone.
        std::shared_ptr<int> uploads = uploads_;
        *id = builder->MapHost.Add([id, from, session, uploads](const SparseMapInfo& map, bool ok, const std::string& error) {
            if (from) from->MapHost.Remove(*id);
            // Counted down before the test at the end, so that the last answer sees zero. With two
            // uploads open on a disposed session, the first answer leaves 1 and keeps the builder;
            // the second reaches 0 and destroys it.
            --*uploads;
            OnHosted(map, ok, error);
            MapSession* s = session.get();
            if (s) {
                // Follows the upload alone: it becomes true even when OnHosted could not store the
                // description, and a later failed upload does not reset it.
                if (ok) s->saved_ = true;
                s->isSaving_ = false;
            }
            // A disposed session left its builder for the answers; the last one takes it.
            if ((!s || s->disposed_) && *uploads == 0 && from) GameObject::Destroy(&from->gameObject());
        });
        // Raised before Host is called, so an answer given from inside Host would bring the count
        // back to 0 and not to -1.
        ++*uploads;
        try {
            builder->Host(name, preview);
        } catch (...) {
            // The upload never started, so its count and handler are taken back. A count left
            // behind would make Dispose keep the builder for an answer that is not coming, and a
            // handler left behind would respond to the next upload as well. The outer catch then
            // shows the error.
            --*uploads;
            builder->MapHost.Remove(*id);
            throw;
        }
    } catch (const std::exception& e) {
        PopupMessages::Enqueue(std::string(kFailToHost) + e.what(), kFailure);
        isSaving_ = false;
    }
}

void MapSession::OnHosted(const SparseMapInfo& map, bool ok, const std::string& error) {
    if (ok) {
        // A new map has no props yet, but gets an empty list and not a null one, because OnMapLoad
        // goes through Props without testing the pointer.
        const MapMeta meta(MapSource{map.ID, map.Name}, std::make_shared<MapMeta::PropList>());
        const bool stored = MapMetaManager::Save(meta);
        PopupMessages::Enqueue(kMapGenerated, kConfirmation);
        // Without its description the map would be lost to this device, though the user is
        // told it was made.
        if (!stored) PopupMessages::Enqueue(kDescriptionNotSaved, kFailure);
        PopupMessages::Enqueue(kNameNotice, kFailure);
    } else {
        std::string message(kFailToGenerate);
        // The reason is added only when there is one: "timeout" gives "Fail to generate Map", then
        // " error: timeout" on a second line.
        if (!error.empty()) message.append("\n error: ").append(error);
        PopupMessages::Enqueue(message, kFailure);
    }
}

// Gives each entry its own controller on the shared worker and starts localization once, after the
// loop. Props are not placed here; they wait for each controller's MapLoad event.
void MapSession::LoadMapMeta(SparseMapController* mapControllerTemplate, bool particleShow) {
    SparseMapWorker* worker = MapWorker.get();
    if (!worker || !worker->Localizer()) return;
    // Only two or more maps switch the mode; with a single map the worker keeps the mode it
    // already had.
    if (Maps.size() >= 2) worker->LocalizationMode = SparseMapLocalizationMode::KeepUpdate;
    for (const auto& entry : Maps) {
        // A null template ends the cloning but not the method: localization is still started
        // below.
        if (!mapControllerTemplate) break;
        GameObject& clone = GameObject::Instantiate(mapControllerTemplate->gameObject());
        SparseMapController* controller = clone.GetComponent<SparseMapController>();
        if (!controller) continue;
        controller->SourceType = SparseMapController::DataSource::MapManager;
        controller->MapManagerSource = {entry->Meta->Map.ID, entry->Meta->Map.Name};
        controller->SetMapWorker(worker);
        controller->SetShowPointCloud(particleShow);

        // The handlers end with the session; the controller that raises them is there.
        controller->MapLoad.Add(*this, [this, data = entry, controller](const SparseMapInfo& map, bool ok,
                                                                 const std::string& error) {
            OnMapLoad(*data, *controller, map, ok, error);
        });
        controller->MapLocalized.Add(*this, [controller] {
            PopupMessages::Enqueue("Localized map {name = " + controller->MapName() + "}", kConfirmation);
            SetStartColor(*controller, kLocalizedColor);
        });
        controller->MapStopLocalize.Add(*this, [controller] {
            PopupMessages::Enqueue("Stopped localize map {name = " + controller->MapName() + "}", kConfirmation);
            SetStartColor(*controller, kStoppedColor);
        });
        // Kept so that Dispose can find and destroy the clone; an entry that was skipped above
        // keeps an empty reference.
        entry->Controller = Ref<SparseMapController>(controller);
    }
    worker->Localizer()->StartLocalization();
}

// Shows the outcome in either case, then on success clones one template for each prop in the
// description. A prop without a template is logged and skipped, and the rest are still placed.
void MapSession::OnMapLoad(MapData& data, SparseMapController& controller, const SparseMapInfo& map, bool ok,
                           const std::string& error) {
    std::string text = "Load map {name = " + map.Name + ", id = " + map.ID + "} into " +
                       (MapWorker ? MapWorker->gameObject().name() : std::string()) + "\n => " +
                       (ok ? "True" : "False");
    if (!error.empty()) text += " <" + error + ">";
    PopupMessages::Enqueue(text, ok ? kConfirmation : kFailure);
    if (!ok) return;
    PopupMessages::Enqueue(kLoadNotice, kFailure);

    const PropCollection* collection = PropCollection::Instance.get();
    // Templates are matched by exact object name, and the first match wins if names repeat.
    // Without a collection, every prop ends up logged as missing.
    for (const MapMeta::PropInfo& prop : *data.Meta->Props) {
        const GameObject* templet = nullptr;
        if (collection)
            for (const PropCollection::Templet& t : collection->Templets)
                if (t.Object && t.Object->name() == prop.Name) {
                    templet = t.Object.get();
                    break;
                }
        if (!templet) {
            Debug::LogError(kMissingTemplet + prop.Name);
            continue;
        }
        GameObject& clone = GameObject::Instantiate(*templet, &controller.gameObject());
        Transform& t = clone.transform();
        // Position, rotation and scale are local to the map's controller, so the props keep their
        // place on the map wherever localization puts it.
        t.SetLocalPosition({prop.Position[0], prop.Position[1], prop.Position[2]});
        // The description stores x, y, z, w, while glm::quat takes w first. A stored {0, 0, 0, 1}
        // thus becomes quat(1, 0, 0, 0), which is no rotation; passing the values in stored order
        // would turn the prop.
        t.SetLocalRotation(glm::quat(prop.Rotation[3], prop.Rotation[0], prop.Rotation[1], prop.Rotation[2]));
        t.SetLocalScale({prop.Scale[0], prop.Scale[1], prop.Scale[2]});
        clone.SetName(prop.Name);
        data.Props.emplace_back(clone);
    }
}

// Gives no value when the worker is gone, when no map is localized or when the point hits nothing,
// so callers must test the result.
std::optional<glm::vec3> MapSession::HitTestOne(const glm::vec2& pointInView) const {
    SparseMapWorker* worker = MapWorker.get();
    SparseMapController* localized = worker ? worker->LocalizedMap() : nullptr;
    if (!localized) return std::nullopt;
    const std::vector<glm::vec3> points = localized->HitTest(pointInView);
    if (points.empty()) return std::nullopt;
    // The hit is in the map's own coordinates and is converted to world coordinates through the
    // controller's transform.
    return localized->gameObject().transform().TransformPoint(points.front());
}

// Returns quietly, with nothing cleared, when the manager is not available. Needs no session and
// leaves the entries in Maps as they are.
void MapSession::ClearCache() {
    if (!SparseMapManager::IsAvailable()) return;
    // The manager goes with the scope, also when clearing throws.
    SparseMapManager manager;
    manager.Clear();
}

void MapSession::Dispose() {
    // Set first: from here on MapSessionRef reads as absent, Save refuses, and a late answer knows
    // that destroying the builder falls to it.
    disposed_ = true;
    for (const auto& entry : Maps) {
        if (entry->Controller) GameObject::Destroy(&entry->Controller->gameObject());
        for (const Ref<GameObject>& prop : entry->Props)
            if (prop) GameObject::Destroy(prop.get());
    }
    SparseMapController* builder = builderMapController_.get();
    if (!builder) return;
    GameObject& object = builder->gameObject();
    // With no answer outstanding, or with the object already on its way out, there is nothing to
    // keep the builder for.
    if (*uploads_ == 0 || object.destroyPending()) {
        GameObject::Destroy(&object);
        return;
    }
    // The upload's answer comes through this controller: it stays, out of sight and out of
    // the worker, and survives a scene load, until the last answer destroys it.
    builder->SetShowPointCloud(false);
    builder->SetMapWorker(nullptr);
    if (!object.parent()) GameObject::DontDestroyOnLoad(object);
}

}  // namespace SpatialMap_SparseSpatialMap

namespace retablo {

using namespace SpatialMap_SparseSpatialMap;

Value ValueTraits<MapMeta::PropInfo>::To(const MapMeta::PropInfo& p) {
    return Value::Record({{"Name", Value::Text(p.Name)},
                          {"Position", ValueTraits<std::array<float, 3>>::To(p.Position)},
                          {"Rotation", ValueTraits<std::array<float, 4>>::To(p.Rotation)},
                          {"Scale", ValueTraits<std::array<float, 3>>::To(p.Scale)}});
}

// A null prop list is written as an empty one, so readers of the record find "Props" in either
// case.
Value ValueTraits<MapMeta>::To(const MapMeta& m) {
    std::vector<Value> props;
    if (m.Props)
        for (const auto& p : *m.Props) props.push_back(ValueTraits<MapMeta::PropInfo>::To(p));
    return Value::Record({{"Map", Value::Record({{"ID", Value::Text(m.Map.ID)}, {"Name", Value::Text(m.Map.Name)}})},
                          {"Props", Value::List(std::move(props))}});
}

Value ValueTraits<MapSession::MapData>::To(const MapSession::MapData& d) {
    return Value::Record({{"Meta", ValueTraits<std::shared_ptr<MapMeta>>::To(d.Meta)},
                          {"Controller", Value::Ref(d.Controller.get())},
                          {"Props", ValueTraits<std::vector<Ref<GameObject>>>::To(d.Props)}});
}

// IsSaving and Saved are read at the moment of the call; a record taken during an upload does not
// change when the answer comes.
Value ValueTraits<MapSession>::To(const MapSession& s) {
    return Value::Record({{"MapWorker", Value::Ref(s.MapWorker.get())},
                          {"Maps", ValueTraits<std::vector<std::shared_ptr<MapSession::MapData>>>::To(s.Maps)},
                          {"builderMapController", Value::Ref(s.builderMapController())},
                          {"IsSaving", Value::Bool(s.IsSaving())},
                          {"Saved", Value::Bool(s.Saved())}});
}

}  // namespace retablo
