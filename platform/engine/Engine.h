#pragma once
// Scenes and the frame loop.
//
// One frame, in order:
//   1. game time advances; a scene load asked for since the last frame takes effect;
//   2. completions handed over from worker threads run, in the order they were handed
//      over (MainThread.h); then platform services step (media, tracking);
//   3. Start of every behaviour that became enabled and active since the last frame;
//   4. physics steps of fixed length, as many as game time calls for: FixedUpdate of every
//      behaviour, then the physics world;
//   5. Update of every behaviour, in creation order;
//   6. routines waiting for seconds or for a frame resume;
//   7. rendering: OnPostRender of the behaviours on each enabled camera's object;
//   8. routines waiting for the end of the frame resume;
//   9. objects and components destroyed during the frame go, with OnDisable and OnDestroy.
#include "platform/engine/Event.h"
#include "platform/engine/GameObject.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

private:
    friend class GameObject;
    friend class Transform;
    friend class Engine;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    // Scenes register their builders from static initialisers; returns true so a builder can
    // be registered with `static const bool registered = SceneManager::Register(...)`.
    static bool Register(std::string name, Builder build);
    // The registered scenes in build order.
    static std::vector<std::string> BuildList();
    static bool InBuildList(std::string_view name);
    // Loads the scene in place of the current one at the start of the next frame; a name that
    // is not in the build list logs an error and changes nothing.
    static void LoadScene(std::string_view name);
    static Scene* activeScene();
};

class Engine {
public:
    static Engine& Instance();
    // Back to an empty world at frame 0: every scene and kept object goes, time restarts,
    // platform settings return to their defaults.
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

    // Platform services step here, once per frame, before any behaviour.
    Event<> onFrameStart;
    // The physics world steps here, after FixedUpdate.
    Event<> onPhysicsStep;

    // Used by the platform's own classes.
    void AddCamera(Behaviour* camera);
    void RemoveCamera(Behaviour* camera);
    void RegisterBehaviour(Behaviour* b);
    void ForgetBehaviour(Behaviour* b);
    void BecameActive(Behaviour* b);
    void BecameInactive(Behaviour* b);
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
    std::vector<Object*> destroyQueue_;
    int building_ = 0;
    bool hasPendingLoad_ = false;
    bool needsCompact_ = false;
    std::string pendingLoad_;
};

}  // namespace retablo
