#pragma once
// Scenes and the frame loop.
//
// One frame, in order:
//   1. game time advances; a scene load asked for since the last frame takes effect;
//   2. completions handed over from worker threads run, in the order they were handed
//      over (MainThread.h); then platform services step, in the order the frame declares
//      (Engine.cpp): the cloud, the AR session, image trackers, the dense mesher, video
//      players, audio sources;
//   3. Start of every behaviour that became enabled and active since the last frame;
//   4. physics steps of fixed length, as many as game time calls for: FixedUpdate of every
//      behaviour, then the physics world;
//   5. Update of every behaviour, in creation order;
//   6. routines waiting for seconds or for a frame resume;
//   7. rendering: OnPostRender of the behaviours on each enabled camera's object;
//   8. routines waiting for the end of the frame resume;
//   9. objects and components destroyed during the frame go, with OnDisable and OnDestroy.
#include "platform/engine/Asset.h"
#include "platform/engine/Event.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SourceSite.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

// The platform services that step once a frame, before any behaviour, in the order the
// frame declares. Services of one kind step in the order they started stepping.
enum class ServiceStep { ArSession, ImageTracker, DenseMesh, Cloud, Video, Audio };

// The frame's service steps, kept in ServiceStep order. A service that starts or stops
// stepping while the services step takes effect from the next frame.
class ServiceSteps {
public:
    using Id = int;
    Id Add(ServiceStep step, std::function<void()> run);
    void Remove(Id id);
    void Clear() { entries_.clear(); }
    int Count(ServiceStep step) const;
    void Run() const;

private:
    struct Entry {
        Id id;
        ServiceStep step;
        std::function<void()> run;
    };
    std::vector<Entry> entries_;
    Id lastId_ = 0;
};

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // Holds an asset the scene made until the scene goes (after its objects).
    void Adopt(std::shared_ptr<Asset> asset) { assets_.push_back(std::move(asset)); }

private:
    friend class GameObject;
    friend class Transform;
    friend class Engine;
    std::string name_;
    std::vector<std::shared_ptr<Asset>> assets_;  // declared first, so it goes after the objects
    std::vector<std::unique_ptr<GameObject>> roots_;
};

// The scenes the program can load. Subsystems register each scene's content under its name;
// the app gives the build order once (its manifest, listing every scene it has, the launcher
// first); the build list is the registered scenes in that order. A scene registered with
// RegisterExtra (a test's fixture) follows the app's scenes, in the order of registration.
// A name registered twice, or listed twice in the order, stops the program at start-up.
class SceneManager {
public:
    using Builder = std::function<void()>;
    // Returns true, so that registration can be a static initialiser:
    // `const bool registered = SceneManager::Register(...)`.
    static bool Register(std::string name, Builder build,
                         SourceSite where = SourceSite::current());
    static bool RegisterExtra(std::string name, Builder build,
                              SourceSite where = SourceSite::current());
    static bool SetBuildOrder(std::vector<std::string> names,
                              SourceSite where = SourceSite::current());
    // The registered scenes in build order.
    static std::vector<std::string> BuildList();
    static bool InBuildList(std::string_view name);
    // The first scene of the build list, which the app opens on (the launcher); empty when
    // no scene is built.
    static std::string FirstScene();
    // Loads the scene in place of the current one at the start of the next frame; a name that
    // is not in the build list logs an error and changes nothing.
    static void LoadScene(std::string_view name);
    static Scene* activeScene();
};

class Engine {
public:
    static Engine& Instance();
    // Back to the state at start-up: every scene and kept object goes (their behaviours
    // hear OnDisable and OnDestroy), then every service is made fresh, in the order Reset.h
    // declares (time restarts at frame 0). The one reset the runner calls between runs and
    // tests before and after each test.
    static void Reset();

    void RunFrame(double dt);
    // Loads a scene at once, as a load between frames does. False for a name not in the
    // build list.
    bool LoadSceneNow(std::string_view name);
    // The kept objects, which survive scene loads.
    Scene& keptScene() { return kept_; }
    Scene* activeScene() { return active_.get(); }
    // Roots in hierarchy order: the active scene's, then the kept ones.
    std::vector<GameObject*> Roots() const;

    // Platform services step here, once per frame, before any behaviour (ServiceStep).
    ServiceSteps services;
    // The physics world steps here, after FixedUpdate.
    Event<> onPhysicsStep;

    // Used by the platform's own classes.
    void AddCamera(Behaviour* camera);
    void RemoveCamera(Behaviour* camera);
    void RegisterBehaviour(Behaviour* b);
    void ForgetBehaviour(Behaviour* b);
    void BecameActive(Behaviour* b);
    void BecameInactive(Behaviour* b);
    // Its object left the hierarchy's active part: OnDisable, and its routines end.
    void ObjectDeactivated(Behaviour* b);
    void EnabledChanged(Behaviour* b);
    void QueueDestroy(Object* o);
    void StartRoutine(Behaviour* owner, Routine::Handle h);
    void StopRoutines(Behaviour* owner);
    void RequestLoad(std::string name) { pendingLoad_ = std::move(name); hasPendingLoad_ = true; }
    bool building() const { return building_ > 0; }
    // While building, new behaviours wait to be woken until the whole set exists, so that
    // their references are wired first.
    void BeginBuild() { ++building_; }
    void EndBuild();
    size_t behaviourCount() const { return liveCount_; }

private:
    Engine();
    struct RoutineEntry {
        Routine::Handle handle;
        Behaviour* owner;
    };
    void Wake(Behaviour* b);
    void DestroyNow(GameObject& g);
    void DestroyComponentNow(Component& c);
    // Destroys the roots not yet going; false when there were none.
    bool DestroyRoots(Scene& scene);
    void ResumeRoutine(size_t index);
    void Compact();

    std::unique_ptr<Scene> active_;
    Scene kept_{"DontDestroyOnLoad"};
    void Refresh(Behaviour* b);
    static constexpr uint8_t kRunsUpdate = 1, kRunsFixed = 2;
    // Creation order; beside each behaviour, which steps it runs now, so the frame loop
    // touches only the behaviours it calls.
    std::vector<Behaviour*> behaviours_;
    std::vector<uint8_t> steps_;
    std::vector<Behaviour*> updateList_, fixedList_;
    bool listsDirty_ = false;
    void RebuildStepLists();
    size_t liveCount_ = 0;
    std::vector<Behaviour*> pendingStart_;
    std::vector<Behaviour*> built_;
    std::vector<RoutineEntry> routines_;
    std::vector<Behaviour*> cameras_;
    // By identity, so an entry whose object went earlier reads as gone instead of as freed
    // memory.
    std::vector<std::shared_ptr<detail::Life>> destroyQueue_;
    int building_ = 0;
    bool hasPendingLoad_ = false;
    bool needsCompact_ = false;
    std::string pendingLoad_;
};

}  // namespace retablo
