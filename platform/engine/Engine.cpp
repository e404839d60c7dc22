#include "platform/engine/Engine.h"

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"

#include <algorithm>
#include <map>

namespace retablo {

// ---- Scene registry ----

namespace {
struct SceneEntry {
    std::string name;
    SceneManager::Builder build;
    SourceSite where;
    bool extra;
};
struct SceneBook {
    std::vector<SceneEntry> scenes;  // in registration order
    std::vector<std::string> order;  // the app's
    SourceSite orderSite;
    bool ordered = false;
};
SceneBook& Book() {
    static SceneBook book;
    return book;
}
std::string Site(const SourceSite& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line());
}
const SceneEntry* Registered(std::string_view name) {
    for (auto& s : Book().scenes)
        if (s.name == name) return &s;
    return nullptr;
}
bool InOrder(std::string_view name) {
    auto& order = Book().order;
    return std::find(order.begin(), order.end(), name) != order.end();
}
// A scene that can be loaded: registered, and in the app's order or an extra.
const SceneEntry* FindScene(std::string_view name) {
    const SceneEntry* s = Registered(name);
    return s && (s->extra || InOrder(name)) ? s : nullptr;
}
bool Add(std::string name, SceneManager::Builder build, SourceSite where, bool extra) {
    if (const SceneEntry* first = Registered(name))
        StopAtStartUp("two scenes are registered as " + name + ": one in " + Site(first->where) + ", one in " +
                      Site(where));
    Book().scenes.push_back({std::move(name), std::move(build), where, extra});
    return true;
}
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

bool SceneManager::Register(std::string name, Builder build, SourceSite where) {
    return Add(std::move(name), std::move(build), where, false);
}

bool SceneManager::RegisterExtra(std::string name, Builder build, SourceSite where) {
    return Add(std::move(name), std::move(build), where, true);
}

bool SceneManager::SetBuildOrder(std::vector<std::string> names, SourceSite where) {
    SceneBook& book = Book();
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (names[j] == names[i])
                StopAtStartUp(names[i] + " is listed twice in the build order in " + Site(where));
    if (book.ordered)
        StopAtStartUp("the build order is given twice: one in " + Site(book.orderSite) + ", one in " + Site(where));
    book.order = std::move(names);
    book.orderSite = where;
    book.ordered = true;
    return true;
}

std::vector<std::string> SceneManager::BuildList() {
    std::vector<std::string> out;
    for (auto& n : Book().order)
        if (Registered(n)) out.push_back(n);
    for (auto& s : Book().scenes)
        if (s.extra && !InOrder(s.name)) out.push_back(s.name);
    return out;
}

bool SceneManager::InBuildList(std::string_view name) { return FindScene(name) != nullptr; }

std::string SceneManager::FirstScene() {
    auto list = BuildList();
    return list.empty() ? std::string() : list.front();
}

void SceneManager::LoadScene(std::string_view name) {
    if (!InBuildList(name)) {
        Debug::LogError(Format("Scene '{0}' couldn't be loaded because it is not in the build list.", name));
        return;
    }
    Engine::Instance().RequestLoad(std::string(name));
}

Scene* SceneManager::activeScene() { return Engine::Instance().activeScene(); }

// ---- Service steps ----

namespace {
// The order the services step in each frame, declared once. The cloud's completions come
// first, so that a session or a video made from one steps after it in the same frame.
constexpr ServiceStep kServiceOrder[] = {ServiceStep::Cloud,     ServiceStep::ArSession, ServiceStep::ImageTracker,
                                         ServiceStep::DenseMesh, ServiceStep::Video,     ServiceStep::Audio};
constexpr int Rank(ServiceStep step) {
    for (int i = 0; i < static_cast<int>(std::size(kServiceOrder)); ++i)
        if (kServiceOrder[i] == step) return i;
    return static_cast<int>(std::size(kServiceOrder));
}
}  // namespace

ServiceSteps::Id ServiceSteps::Add(ServiceStep step, std::function<void()> run) {
    auto after = std::find_if(entries_.begin(), entries_.end(), [step](const Entry& e) { return Rank(e.step) > Rank(step); });
    entries_.insert(after, {++lastId_, step, std::move(run)});
    return lastId_;
}

void ServiceSteps::Remove(Id id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

int ServiceSteps::Count(ServiceStep step) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [step](const Entry& e) { return e.step == step; }));
}

void ServiceSteps::Run() const {
    if (entries_.empty()) return;
    auto snapshot = entries_;
    for (auto& e : snapshot) e.run();
}

// ---- Engine ----

Engine::Engine() = default;

Engine& Engine::Instance() {
    static Engine* engine = new Engine();  // lives for the whole program, past static destructors
    return *engine;
}

void Engine::Reset() {
    Engine& e = Instance();
    e.hasPendingLoad_ = false;
    e.destroyQueue_.clear();
    // Every behaviour hears OnDisable and OnDestroy while the world is whole; what they make
    // then goes too.
    for (bool more = true; more;) {
        more = false;
        for (Scene* scene : {e.active_.get(), &e.kept_})
            if (scene) more |= e.DestroyRoots(*scene);
    }
    e.active_.reset();
    e.kept_.roots_.clear();
    e.Compact();
    e.services.Clear();
    e.onPhysicsStep.Clear();
    ResetServices();
}

std::vector<GameObject*> Engine::Roots() const {
    std::vector<GameObject*> out;
    if (active_)
        for (auto& r : active_->roots_) out.push_back(r.get());
    for (auto& r : kept_.roots_) out.push_back(r.get());
    return out;
}

bool Engine::LoadSceneNow(std::string_view name) {
    const SceneEntry* entry = FindScene(name);
    if (!entry && !name.empty()) {
        Debug::LogError(Format("Scene '{0}' couldn't be loaded because it is not in the build list.", name));
        return false;
    }
    hasPendingLoad_ = false;
    if (active_) {
        // The old scene stays active while its behaviours hear OnDestroy, so that what they
        // make there goes with it.
        DestroyRoots(*active_);
        active_.reset();
        // Queued destructions of objects that went with the scene are moot.
        std::erase_if(destroyQueue_, [](const auto& life) { return !life->self; });
        // Loads between frames (a scenario's `scene`) would otherwise leave the old scene's
        // places in the engine's lists until the next frame's end.
        Compact();
    }
    active_ = std::make_unique<Scene>(std::string(name));
    Time::SetFixedDeltaTime(0.02);
    if (!entry) return true;
    Timeline::Write(TimelineKind::Scene, name);
    BeginBuild();
    entry->build();
    EndBuild();
    return true;
}

void Engine::RegisterBehaviour(Behaviour* b) {
    if (b->index_ >= 0) return;
    b->index_ = static_cast<int>(behaviours_.size());
    behaviours_.push_back(b);
    steps_.push_back(0);
    ++liveCount_;
}

void Engine::ForgetBehaviour(Behaviour* b) {
    if (b->index_ < 0) return;
    b->live_ = false;
    Refresh(b);
    behaviours_[static_cast<size_t>(b->index_)] = nullptr;
    b->index_ = -1;
    needsCompact_ = true;
    --liveCount_;
    std::erase(pendingStart_, b);
    std::erase(built_, b);
    std::erase(cameras_, b);
    StopRoutines(b);
}

void Engine::Wake(Behaviour* b) {
    if (!b->awoken_) {
        b->awoken_ = true;
        b->Awake();
    }
    // Awake may have disabled it, or deactivated its object.
    if (b->enabled_ && !b->live_ && b->gameObject().activeInHierarchy() && b->index_ >= 0) {
        b->live_ = true;
        Refresh(b);
        b->OnEnable();
        if (!b->started_) pendingStart_.push_back(b);
    }
}

void Engine::Refresh(Behaviour* b) {
    if (b->index_ < 0) return;
    uint8_t& steps = steps_[static_cast<size_t>(b->index_)];
    uint8_t now = 0;
    if (b->live_ && b->started_) {
        if (!(b->skip_ & Behaviour::kSkipUpdate)) now |= kRunsUpdate;
        if (!(b->skip_ & Behaviour::kSkipFixed)) now |= kRunsFixed;
    }
    if (now != steps) listsDirty_ = true;
    steps = now;
}

void Engine::RebuildStepLists() {
    listsDirty_ = false;
    updateList_.clear();
    fixedList_.clear();
    for (size_t i = 0; i < behaviours_.size(); ++i) {
        if (steps_[i] & kRunsUpdate) updateList_.push_back(behaviours_[i]);
        if (steps_[i] & kRunsFixed) fixedList_.push_back(behaviours_[i]);
    }
}

void Engine::BecameActive(Behaviour* b) {
    if (building()) {
        if (std::find(built_.begin(), built_.end(), b) == built_.end()) built_.push_back(b);
        return;
    }
    Wake(b);
}

void Engine::BecameInactive(Behaviour* b) {
    if (!b->live_) return;
    b->live_ = false;
    Refresh(b);
    b->OnDisable();
}

void Engine::ObjectDeactivated(Behaviour* b) {
    BecameInactive(b);
    StopRoutines(b);
}

void Engine::EnabledChanged(Behaviour* b) {
    if (!b->awoken_ || !b->gameObject().activeInHierarchy()) return;
    if (b->enabled_) Wake(b);
    else BecameInactive(b);
}

void Engine::EndBuild() {
    if (--building_ > 0) return;
    auto woken = std::move(built_);
    built_.clear();
    for (Behaviour* b : woken)
        if (b->index_ >= 0 && b->gameObject().activeInHierarchy()) Wake(b);
}

void Engine::AddCamera(Behaviour* camera) {
    if (std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) cameras_.push_back(camera);
}
void Engine::RemoveCamera(Behaviour* camera) { std::erase(cameras_, camera); }

void Engine::QueueDestroy(Object* o) { destroyQueue_.push_back(o->life()); }

// ---- Routines ----

namespace detail {
void MarkWait(Routine::promise_type& p, WaitKind kind, double seconds) {
    p.wait = kind;
    p.until = Time::time() + seconds;
    p.yieldFrame = Time::frameCount();
}
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(Format("A routine stopped: {0}", e.what()));
    } catch (...) {
        Debug::LogError("A routine stopped on an unknown failure.");
    }
}

void Engine::StartRoutine(Behaviour* owner, Routine::Handle h) {
    routines_.push_back({h, owner});
    ResumeRoutine(routines_.size() - 1);
}

void Engine::ResumeRoutine(size_t index) {
    Routine::Handle h = routines_[index].handle;
    h.promise().wait = WaitKind::None;
    h.resume();
    // The routine may have started others, or been stopped by its owner.
    if (index < routines_.size() && routines_[index].handle == h && h.done()) {
        h.destroy();
        routines_[index].handle = {};
        needsCompact_ = true;
    } else if (index < routines_.size() && routines_[index].handle == h && !routines_[index].owner) {
        // Its owner went while it ran.
        h.destroy();
        routines_[index].handle = {};
        needsCompact_ = true;
    }
}

void Engine::StopRoutines(Behaviour* owner) {
    for (auto& r : routines_)
        if (r.owner == owner && r.handle) {
            // A routine that stops its own owner is mid-run; it is destroyed once it yields.
            r.owner = nullptr;
            if (r.handle.promise().wait != WaitKind::None || r.handle.done()) {
                r.handle.destroy();
                r.handle = {};
                needsCompact_ = true;
            }
        }
}

// ---- Destruction ----

// OnDisable and OnDestroy may create, add and destroy: the loops read the lists afresh
// at every step, so what is added to a dying object goes with it, and nothing is walked
// through a list that grew under it.
void Engine::DestroyNow(GameObject& g) {
    if (g.destroying_) return;
    g.destroying_ = g.doomed_ = true;
    // Children go first; every behaviour hears OnDisable, then OnDestroy.
    for (size_t i = 0; i < g.children_.size(); ++i) DestroyNow(*g.children_[i]);
    for (size_t i = 0; i < g.components_.size(); ++i) DestroyComponentNow(*g.components_[i]);
}

void Engine::DestroyComponentNow(Component& c) {
    auto* b = dynamic_cast<Behaviour*>(&c);
    if (!b || b->index_ < 0) return;  // not a behaviour, or one already gone through
    BecameInactive(b);
    if (b->awoken_) b->OnDestroy();
    ForgetBehaviour(b);
}

bool Engine::DestroyRoots(Scene& scene) {
    bool any = false;
    for (size_t i = 0; i < scene.roots_.size(); ++i)
        if (!scene.roots_[i]->destroying_) {
            DestroyNow(*scene.roots_[i]);
            any = true;
        }
    return any;
}

void Engine::Compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    size_t kept = 0;
    for (size_t i = 0; i < behaviours_.size(); ++i)
        if (behaviours_[i]) {
            behaviours_[kept] = behaviours_[i];
            steps_[kept] = steps_[i];
            behaviours_[kept]->index_ = static_cast<int>(kept);
            ++kept;
        }
    behaviours_.resize(kept);
    steps_.resize(kept);
    listsDirty_ = true;
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
}

// ---- The frame ----

void Engine::RunFrame(double dt) {
    Time::BeginFrame(dt);
    if (hasPendingLoad_) LoadSceneNow(std::string(pendingLoad_));
    MainThread::Drain();
    services.Run();

    if (!pendingStart_.empty()) {
        auto starting = std::move(pendingStart_);
        pendingStart_.clear();
        for (Behaviour* b : starting)
            if (b->index_ >= 0 && b->live_ && !b->started_) {
                b->started_ = true;
                Refresh(b);
                b->Start();
            }
    }

    // The step lists hold the behaviours that run each step, in creation order; they are
    // rebuilt only between steps, when some behaviour started, stopped or turned out not to
    // have a step of its own. A behaviour switched off earlier in the same step is passed over.
    while (Time::fixedTime() + Time::fixedDeltaTime() <= Time::time() + kTimeEpsilon) {
        Time::AdvanceFixed();
        if (listsDirty_) RebuildStepLists();
        for (size_t i = 0, n = fixedList_.size(); i < n; ++i) {
            Behaviour* b = fixedList_[i];
            if (!b->live_) continue;
            b->FixedUpdate();
            if (b->skip_ & Behaviour::kSkipFixed) Refresh(b);
        }
        onPhysicsStep.Invoke();
    }

    if (listsDirty_) RebuildStepLists();
    for (size_t i = 0, n = updateList_.size(); i < n; ++i) {
        Behaviour* b = updateList_[i];
        if (!b->live_) continue;
        b->Update();
        if (b->skip_ & Behaviour::kSkipUpdate) Refresh(b);
    }

    const long frame = Time::frameCount();
    const double now = Time::time();
    for (size_t i = 0, n = routines_.size(); i < n; ++i) {
        Routine::Handle h = routines_[i].handle;
        if (!h || !routines_[i].owner) continue;
        auto& p = h.promise();
        bool due = p.yieldFrame < frame &&
                   ((p.wait == WaitKind::Frame) || (p.wait == WaitKind::Seconds && now + kTimeEpsilon >= p.until));
        if (due) ResumeRoutine(i);
    }

    if (!cameras_.empty()) {
        auto cams = cameras_;
        for (Behaviour* cam : cams) {
            if (cam->index_ < 0 || !cam->live_) continue;
            for (auto* b : cam->gameObject().GetComponents<Behaviour>())
                if (b->live_ && !(b->skip_ & Behaviour::kSkipPostRender)) b->OnPostRender();
        }
    }

    std::vector<size_t> endOfFrame;
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i].handle && routines_[i].owner && routines_[i].handle.promise().wait == WaitKind::EndOfFrame)
            endOfFrame.push_back(i);
    for (size_t i : endOfFrame)
        if (routines_[i].handle && routines_[i].owner) ResumeRoutine(i);

    // Destruction: OnDisable and OnDestroy of every doomed object's behaviours, then the
    // objects themselves. Destroying may queue more.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& life : queue) {
            // What went with its parent, its object or an earlier entry is gone already.
            Object* o = life->self;
            if (!o) continue;
            if (auto* g = dynamic_cast<GameObject*>(o)) {
                DestroyNow(*g);
                auto& owner = g->parent_ ? g->parent_->children_ : g->scene_->roots_;
                std::erase_if(owner, [g](auto& p) { return p.get() == g; });
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                DestroyComponentNow(*c);
                auto& list = c->owner_->components_;
                std::erase_if(list, [c](auto& p) { return p.get() == c; });
            }
        }
    }
    Compact();
}

}  // namespace retablo
