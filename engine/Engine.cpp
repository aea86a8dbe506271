/*
 * Runs the frame loop and the life cycle of objects, routines, hooks and delayed calls. RunFrame
 * advances the clocks and then works through its numbered stages in a fixed order. Enabling a
 * component lists it in the stages its callback mask names; disabling leaves a null there, which
 * Compact removes at the end of the frame. Callbacks may add or remove things at nearly any point,
 * so the loops go by index, or work on copies, Refs and ids. One engine can exist at a time.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unordered_map>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/detail/FrameState.h"

namespace engine {

namespace {

// The live engine. The destructor clears it last, so Current() still works for callbacks that run
// during teardown.
Engine* g_current = nullptr;

// kStageBits is indexed by these values, so the two must keep the same order.
enum Stage { kStageUpdate, kStageFixed, kStageLate, kStageGUI, kStageCount };
constexpr uint32_t kStageBits[kStageCount] = {kCallbackUpdate, kCallbackFixedUpdate, kCallbackLateUpdate,
                                              kCallbackOnGUI};
// The most fixed steps one frame catches up on; a longer frame drops the rest.
constexpr int kMaxFixedStepsPerFrame = 17;
// The most rounds of destroys (and of scene sweeps) that callbacks can add to one pass.
constexpr int kMaxDestroyRounds = 64;

// One started routine. When it ends, its handle is emptied but the entry stays in the list until
// Compact, so loops by index and pointers to entries hold until then. An owner of 0 means a
// routine without a component.
struct RoutineEntry {
    uint64_t id = 0;
    InstanceId owner = 0;
    Routine::Handle handle;
    bool running = false;
    bool stopRequested = false;
    // The frame of the latest step, which keeps the next-frame stage from resuming a routine twice
    // in one frame.
    int waitSetFrame = 0;
};

struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
};

// `seq` breaks ties, so calls due at the same time run in the order they were added. An owner of 0
// means there is no owner to check before the call.
struct Delayed {
    uint64_t seq;
    InstanceId owner;
    double due;
    std::function<void()> fn;
};

void LogRoutineFailure(RoutineEntry& e) {
    Object* owner = e.owner ? ObjectDB::Find(e.owner) : nullptr;
    std::string where = owner ? owner->GetType().FullName() + " routine" : "frame routine";
    Debug::LogException(e.handle.promise().exception, where);
}

} // namespace

struct Engine::Impl {
    Config config;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double time = 0, unscaledTime = 0, realTime = 0, fixedTime = 0;
    int frameCount = 0;

    std::vector<Component*> stages[kStageCount];
    // Nulls in each stage list, so Compact can skip the lists without gaps.
    size_t stageNulls[kStageCount] = {};
    std::vector<Ref<Component>> startQueue;

    std::vector<std::unique_ptr<RoutineEntry>> routines; // in start order
    std::unordered_map<uint64_t, RoutineEntry*> routineById;
    uint64_t nextRoutineId = 1;
    // Above zero while a routine is being stepped. Compact then leaves the routine entries alone,
    // because a Step further up the call chain still uses its own.
    int resumeDepth = 0;

    std::vector<Hook> hooks;
    int nextHookId = 1;

    std::vector<Delayed> delayed;
    uint64_t nextDelayedSeq = 1;

    std::vector<InstanceId> destroyQueue;

    // Copies the engine's clocks to the shared state. RunFrame calls it a second time after the
    // fixed steps, which put their own time and delta there.
    void Publish(double dt, double unscaledDt) {
        auto& s = detail::State();
        s.time = time;
        s.deltaTime = dt;
        s.unscaledTime = unscaledTime;
        s.unscaledDeltaTime = unscaledDt;
        s.realTime = realTime;
        s.frameCount = frameCount;
    }

    // Runs one step of a routine; true when it has ended (finished, failed or stopped itself).
    bool Step(RoutineEntry* e) {
        auto& p = e->handle.promise();
        p.held.reset();
        // Cleared so that the wait found after the step is one the routine asked for during it.
        p.wait = WaitKind::None;
        ++resumeDepth;
        // While this is set, StopRoutine doesn't destroy the handle but sets stopRequested; the
        // result below then tells the caller to end the routine.
        e->running = true;
        e->handle.resume();
        e->running = false;
        --resumeDepth;
        e->waitSetFrame = frameCount;
        if (p.exception) LogRoutineFailure(*e);
        return p.exception || e->handle.done() || e->stopRequested;
    }

    void RunHooks(FramePhase phase) {
        // The count is taken first, so hooks that add hooks can't stretch the pass; the second
        // bound covers a list that became shorter because a hook was removed.
        size_t n = hooks.size();
        for (size_t i = 0; i < n && i < hooks.size(); ++i) {
            if (hooks[i].phase != phase || !hooks[i].fn) continue;
            auto fn = hooks[i].fn; // a hook may remove itself
            Guard(fn, "engine frame hook");
        }
    }

    // One stage of per-frame callbacks over the components enabled when it began. The callback is a
    // template argument so the loop makes a plain virtual call.
    template <void (Component::*Callback)()>
    void RunStage(Stage stage, const char* name) {
        auto& list = stages[stage];
        // A component disabled during the pass leaves a null, so the others keep their places. One
        // enabled during the pass is appended past n and waits for the next pass of this stage.
        size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = list[i];
            // A component first enabled after this frame's start calls is listed but not started,
            // and gets no stage callback until the next frame has started it.
            if (!c || !c->started_) continue;
            try {
                (c->*Callback)();
            } catch (...) {
                Debug::LogException(std::current_exception(), c->GetType().FullName() + "." + name);
            }
        }
    }

    void Compact() {
        for (int s = 0; s < kStageCount; ++s) {
            if (stageNulls[s] == 0) continue;
            auto& list = stages[s];
            std::erase(list, nullptr);
            // OnComponentDisabled finds a component by its slot, so slots must follow the entries:
            // after [A, null, B] is packed, B goes from slot 2 to 1. Entries move here, so this
            // must not run inside a stage pass.
            for (size_t i = 0; i < list.size(); ++i)
                list[i]->stageSlot_[s] = static_cast<int>(i);
            stageNulls[s] = 0;
        }
        if (resumeDepth == 0)
            std::erase_if(routines, [](const std::unique_ptr<RoutineEntry>& e) { return !e->handle; });
    }
};

Engine::Engine(Config config) : impl_(std::make_unique<Impl>()) {
    // Thrown before g_current is set, so the running engine stays current; no destructor runs for
    // an object whose constructor threw.
    if (g_current) throw std::logic_error("an Engine already exists");
    g_current = this;
    impl_->config = config;
    // From here the process-wide state is reset, so a time scale or quit request left by an
    // earlier engine doesn't carry over.
    Debug::SetMainThread();
    auto& s = detail::State();
    s.platform = config.platform;
    s.editor = config.isEditor;
    s.playing = true;
    s.quitRequested = false;
    s.timeScale = 1.0f;
    s.fixedDeltaTime = 0.02f;
    s.targetFrameRate = -1;
    Screen::SetResolution(config.screenWidth, config.screenHeight);
    Application::setPackagedDataPath(config.packagedDataPath);
    Application::setPersistentDataPath(config.persistentDataPath);
    Application::setTemporaryCachePath(config.temporaryCachePath);
    impl_->Publish(0, 0);
}

Engine::~Engine() {
    // Objects go first, since their callbacks may still use the engine. Stopping a component's
    // routines is part of destroying it, so the loop after this is for the handles left over, such
    // as those of routines without an owner.
    DestroyAll();
    for (auto& e : impl_->routines)
        if (e->handle) e->handle.destroy();
    impl_->routines.clear();
    detail::State().playing = false;
    g_current = nullptr;
}

Engine& Engine::Current() {
    if (!g_current) throw std::logic_error("no Engine is running");
    return *g_current;
}

bool Engine::Exists() { return g_current != nullptr; }

// Runs a callback and logs what it throws, so one failure doesn't end the pass that called it.
void Engine::Guard(const std::function<void()>& fn, const std::string& where) {
    try {
        fn();
    } catch (...) {
        Debug::LogException(std::current_exception(), where);
    }
}

int Engine::AddHook(FramePhase phase, std::function<void()> hook) {
    int id = impl_->nextHookId++;
    impl_->hooks.push_back({id, phase, std::move(hook)});
    return id;
}

void Engine::RemoveHook(int id) {
    for (auto& h : impl_->hooks)
        if (h.id == id) h.fn = nullptr;
    std::erase_if(impl_->hooks, [](const Hook& h) { return !h.fn; });
}

// With realClock on, the next RunFrame sets the real time from the clock again, so an advance made
// here lasts only until then.
void Engine::AdvanceRealTime(double seconds) {
    impl_->realTime += seconds;
    detail::State().realTime = impl_->realTime;
}

// ---- life cycle bookkeeping ----

void Engine::OnComponentEnabled(Component* c) {
    uint32_t mask = c->GetType().CallbackMask();
    for (int s = 0; s < kStageCount; ++s) {
        // A slot of 0 or more means the component is already listed, so enabling it twice doesn't
        // make it run twice.
        if (!(mask & kStageBits[s]) || c->stageSlot_[s] >= 0) continue;
        c->stageSlot_[s] = static_cast<int>(impl_->stages[s].size());
        impl_->stages[s].push_back(c);
    }
    // The flag keeps a component switched off and on before its start from being queued twice.
    if (!c->started_ && !c->queuedForStart_) {
        c->queuedForStart_ = true;
        impl_->startQueue.emplace_back(c);
    }
}

// The start queue is left as it is: RunFrame passes over a component whose callbacks are off and
// clears its queued flag, so a later enable queues it again.
void Engine::OnComponentDisabled(Component* c) {
    for (int s = 0; s < kStageCount; ++s) {
        int slot = c->stageSlot_[s];
        if (slot < 0) continue;
        impl_->stages[s][slot] = nullptr;
        c->stageSlot_[s] = -1;
        ++impl_->stageNulls[s];
    }
}

// ---- frame routines ----

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
    // Release hands the coroutine over to this function, which must either destroy it, as for an
    // inactive owner, or store it in an entry.
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (owner && !owner->GetGameObject().ActiveInHierarchy()) {
        h.destroy();
        Debug::LogError("Coroutine couldn't be started because the the game object '" + owner->GetName() +
                        "' is inactive!");
        return {};
    }
    auto entry = std::make_unique<RoutineEntry>();
    entry->id = impl_->nextRoutineId++;
    entry->owner = owner ? owner->GetInstanceID() : 0;
    entry->handle = h;
    RoutineEntry* e = entry.get();
    impl_->routines.push_back(std::move(entry));
    impl_->routineById[e->id] = e;
    uint64_t id = e->id;
    // The first step runs inside the start call.
    if (impl_->Step(e)) StopRoutine({id});
    // A routine that ended in its first step is already out of routineById, so its handle tests as
    // not running.
    return {id};
}

// Ends a routine, both on request and when a step reports that it has finished. An id that is
// unknown or already ended is ignored.
void Engine::StopRoutine(RoutineHandle handle) {
    auto it = impl_->routineById.find(handle.id);
    if (it == impl_->routineById.end()) return;
    RoutineEntry* e = it->second;
    // A coroutine can't be destroyed while it executes. The flag makes Step report an end, and the
    // caller of Step then comes back here with `running` off.
    if (e->running) {
        e->stopRequested = true;
        return;
    }
    // Taken out of the map and the entry before it is destroyed, so a destructor inside the
    // routine that stops the same id finds nothing to do.
    impl_->routineById.erase(it);
    Routine::Handle h = std::exchange(e->handle, {});
    if (h) h.destroy();
    // Routines waiting for this one resume at once, in start order.
    for (size_t i = 0; i < impl_->routines.size(); ++i) {
        // A step can start routines and grow the list, so the loop goes by index; the entries
        // themselves stay put, because the list holds pointers to them.
        RoutineEntry* w = impl_->routines[i].get();
        if (!w->handle || w->running) continue;
        auto& p = w->handle.promise();
        if (p.wait != WaitKind::Routine || p.waitRoutine != handle.id) continue;
        // Ending a waiter frees those waiting for it in turn: when C waits for B, B waits for A,
        // and B finishes once A has ended, the nested call resumes C.
        if (impl_->Step(w)) StopRoutine({w->id});
    }
}

void Engine::StopRoutines(const Component* owner) {
    if (!owner) return;
    InstanceId id = owner->GetInstanceID();
    // Ids are gathered first, because stopping one routine can resume others that start or stop
    // more. An id that has ended by its turn is ignored.
    std::vector<uint64_t> ids;
    for (auto& e : impl_->routines)
        if (e->handle && e->owner == id) ids.push_back(e->id);
    for (uint64_t r : ids)
        StopRoutine({r});
}

bool Engine::IsRoutineRunning(RoutineHandle handle) const {
    auto it = impl_->routineById.find(handle.id);
    // A routine that stopped itself counts as not running even before its current step returns.
    return it != impl_->routineById.end() && it->second->handle && !it->second->stopRequested;
}

size_t Engine::RoutineCount() const { return impl_->routineById.size(); }

// The delay counts in scaled time. With a delay of 0, a call queued from Update runs later in the
// same frame, but one queued from a delayed call waits for the next, because due calls are
// gathered before they run.
void Engine::Invoke(Component* owner, std::function<void()> action, float delaySeconds) {
    impl_->delayed.push_back({impl_->nextDelayedSeq++, owner ? owner->GetInstanceID() : 0,
                              impl_->time + delaySeconds, std::move(action)});
}

// ---- destruction ----

void Engine::RequestDestroy(Object* object, float delaySeconds) {
    if (!object || object->destroyRequested_) return;
    if (delaySeconds > 0) {
        // A delayed request leaves destroyRequested_ unset, so an immediate one can still overtake
        // it; the Ref keeps the late call from touching an object that is gone.
        Ref<Object> ref(object);
        impl_->delayed.push_back({impl_->nextDelayedSeq++, 0, impl_->time + delaySeconds, [this, ref] {
                                      if (Object* o = ref.Get()) RequestDestroy(o, 0);
                                  }});
        return;
    }
    object->destroyRequested_ = true;
    // An id rather than a pointer, so an object freed before the destroy pass is just not found
    // there.
    impl_->destroyQueue.push_back(object->GetInstanceID());
}

namespace {
// Calls `visit` for `root` and then for each object below it, parents before children. An
// object's children are read when it is visited, after `visit` ran for it, so an object that a
// callback places under a part of the tree not visited yet is visited too; an object a callback
// moved out of the tree before its turn is left out.
template <class Visit>
void WalkTree(GameObject* root, Visit&& visit) {
    struct Entry {
        Ref<GameObject> object;
        Ref<GameObject> parent;
    };
    std::vector<Entry> stack{{Ref<GameObject>(root), Ref<GameObject>()}};
    bool first = true;
    while (!stack.empty()) {
        Entry e = std::move(stack.back());
        stack.pop_back();
        GameObject* g = e.object.Get();
        // Drops an entry whose object is gone or has another parent than when it was pushed. The
        // root is exempt, as it was pushed without its parent.
        if (!g || (!first && g->GetParent() != e.parent.Get())) continue;
        first = false;
        visit(g);
        Ref<GameObject> self(g);
        if (!self.Get()) continue;
        const std::vector<GameObject*>& children = g->GetChildren();
        // Pushed in reverse, so that the stack gives the first child first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({Ref<GameObject>(*it), self});
    }
}
} // namespace

// Destroys one component, or a game object with everything below it. A component's routines are
// stopped first, then OnDisable runs if its callbacks are on, then OnDestroy if it ever awoke, and
// only then is it freed. A tree gets the same order, with the disable pass over all of it before
// the destroy pass.
void Engine::DestroyObjectNow(Object* object) {
    if (auto* c = Cast<Component>(object)) {
        if (c == static_cast<Component*>(&c->GetGameObject().GetTransform())) {
            Debug::LogError("Can't destroy Transform component of '" + c->GetName() +
                            "'. If you want to destroy the game object, please call 'Destroy' on the game "
                            "object instead.");
            // The request is refused, so its mark is taken back.
            c->destroyRequested_ = false;
            return;
        }
        Ref<Component> ref(c);
        StopRoutines(c);
        if (c->callbacksEnabled_) {
            // Changed before the callback, as destroyed_ is below, so a nested destroy of the same
            // component doesn't make the call again.
            c->callbacksEnabled_ = false;
            OnComponentDisabled(c);
            Guard([c] { c->OnDisable(); }, c->GetType().FullName() + ".OnDisable");
        }
        if (ref.Get() && c->awoken_ && !c->destroyed_) {
            c->destroyed_ = true;
            Guard([c] { c->OnDestroy(); }, c->GetType().FullName() + ".OnDestroy");
        }
        // The callbacks may have freed the component, and then its owner can't be reached through
        // it.
        if (!ref.Get()) return;
        auto& list = c->gameObject_->components_;
        auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
        if (it != list.end()) list.erase(it);
        return;
    }
    auto* root = Cast<GameObject>(object);
    if (!root) return;
    Ref<GameObject> rootRef(root);
    // Disable callbacks for the whole tree first, then destroy callbacks, parents before children.
    // The callbacks may place objects under any part of the tree, switched on (under a part whose
    // disable callbacks have not run yet) or not: the passes repeat until one finds nothing left
    // to call, so every object freed with the tree has had its callbacks.
    for (int round = 0;; ++round) {
        bool called = false;
        WalkTree(root, [&](GameObject* g) {
            g->activeInHierarchy_ = false;
            for (Component* c : g->GetComponents()) {
                StopRoutines(c);
                if (!c->callbacksEnabled_) continue;
                called = true;
                c->callbacksEnabled_ = false;
                OnComponentDisabled(c);
                Guard([c] { c->OnDisable(); }, c->GetType().FullName() + ".OnDisable");
            }
        });
        WalkTree(root, [&](GameObject* g) {
            for (Component* c : g->GetComponents()) {
                if (!c->awoken_ || c->destroyed_) continue;
                called = true;
                c->destroyed_ = true;
                Guard([c] { c->OnDestroy(); }, c->GetType().FullName() + ".OnDestroy");
            }
        });
        // A tree whose callbacks add nothing takes two rounds: the first makes the calls, the
        // second finds none left. The loop also ends when a callback has freed the root.
        if (!called || !rootRef.Get()) break;
        if (round + 1 == kMaxDestroyRounds) {
            Debug::LogError("Objects kept being placed under '" + root->GetName() +
                            "' by its teardown callbacks (" + std::to_string(kMaxDestroyRounds) +
                            " rounds); the rest are freed without their callbacks.");
            break;
        }
    }
    if (GameObject* g = rootRef.Get()) {
        // Ownership moves here, so the reset below frees the whole tree after it has left its
        // owner.
        std::unique_ptr<GameObject> owned = g->DetachFromOwner();
        g->scene_ = nullptr;
        owned.reset();
    }
}

void Engine::ProcessDestroys() {
    // Destroy callbacks may request more destroys; those run in the same pass, up to a bound, so
    // that a chain of destroys that never ends cannot hang the frame. What is left waits for the
    // next frame's pass.
    for (int round = 0; round < kMaxDestroyRounds && !impl_->destroyQueue.empty(); ++round) {
        // The queue is taken away first, so requests made by these callbacks form the next round.
        // In a chain where each destroy requests one more, 64 objects go in this pass and the 65th
        // waits.
        std::vector<InstanceId> queue = std::move(impl_->destroyQueue);
        impl_->destroyQueue.clear();
        for (InstanceId id : queue)
            if (Object* o = ObjectDB::Find(id)) DestroyObjectNow(o);
    }
    if (impl_->destroyQueue.empty()) return;
    Debug::LogWarning("Destroy requests kept coming from destroy callbacks for " +
                      std::to_string(kMaxDestroyRounds) + " rounds; the " +
                      std::to_string(impl_->destroyQueue.size()) +
                      " still waiting are deferred to the next frame.");
}

bool Engine::DestroySceneObjects(const std::vector<Scene*>& scenes) {
    // Callbacks run here may create objects, which land in the active scene (one of `scenes` while
    // a load replaces them): sweep again until none is left, up to a bound.
    auto anyLeft = [&] {
        return std::any_of(scenes.begin(), scenes.end(), [](const Scene* s) { return !s->roots_.empty(); });
    };
    for (int round = 0; round < kMaxDestroyRounds && anyLeft(); ++round) {
        for (Scene* scene : scenes) {
            std::vector<Ref<GameObject>> roots;
            for (GameObject* g : scene->GetRootGameObjects())
                roots.emplace_back(g);
            // Checked again, because callbacks of an earlier root may have freed this one, moved
            // it to another scene or given it a parent.
            for (auto& root : roots)
                if (GameObject* g = root.Get(); g && g->scene_ == scene && !g->parent_) DestroyObjectNow(g);
        }
    }
    return !anyLeft();
}

void Engine::DestroyAll() {
    std::vector<Scene*> scenes = scenes_.LoadedScenes();
    // Placed last, so in each round its objects are destroyed after those of the loaded scenes.
    scenes.push_back(&scenes_.PersistentScene());
    if (!DestroySceneObjects(scenes)) {
        Debug::LogError("Objects kept being created by destroy callbacks while the engine ended (" +
                        std::to_string(kMaxDestroyRounds) +
                        " rounds); the rest are freed without their callbacks.");
        for (Scene* scene : scenes) {
            // Moved out so that the scene's list is already empty, and the objects no longer point
            // to the scene, while they are freed.
            std::vector<std::unique_ptr<GameObject>> rest = std::move(scene->roots_);
            scene->roots_.clear();
            for (auto& g : rest)
                g->scene_ = nullptr;
            rest.clear();
        }
    }
    impl_->destroyQueue.clear();
    impl_->Compact();
}

// ---- the frame ----

void Engine::RunFrame(float deltaSeconds) {
    Impl& m = *impl_;
    if (deltaSeconds < 0 || !(deltaSeconds == deltaSeconds)) deltaSeconds = 0; // negative or NaN
    auto& state = detail::State();

    // 1. time advance
    ++m.frameCount;
    double scale = state.timeScale.load();
    // A delta of 0.1 at a time scale of 0.5 moves time by 0.05 and unscaledTime by 0.1. Fixed
    // steps, timed waits and delayed calls follow the scaled time.
    double dt = deltaSeconds * scale;
    m.time += dt;
    m.unscaledTime += deltaSeconds;
    if (m.config.realClock)
        m.realTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - m.start).count();
    else
        m.realTime += deltaSeconds;
    m.Publish(dt, deltaSeconds);
    m.RunHooks(FramePhase::FrameStart);

    // 2. first-frame callbacks (components enabled by a Start run too, before any Update)
    for (size_t i = 0; i < m.startQueue.size(); ++i) {
        // The size is read again on each turn, because a Start may enable components that join
        // this same queue.
        Component* c = m.startQueue[i].Get();
        if (!c) continue;
        c->queuedForStart_ = false;
        if (c->started_ || !c->callbacksEnabled_) continue;
        // Set before the call, so a Start that throws isn't repeated. Components without a Start
        // are marked too, since RunStage skips those not started.
        c->started_ = true;
        if (c->GetType().CallbackMask() & kCallbackStart)
            Guard([c] { c->Start(); }, c->GetType().FullName() + ".Start");
    }
    m.startQueue.clear();

    // 3. fixed steps, each followed by physics events
    double fixedDelta = state.fixedDeltaTime.load();
    int steps = 0;
    // From zero, a frame of 0.05 with steps of 0.02 runs two and leaves 0.01 for later frames. The
    // 1e-9 keeps rounding from holding back a step that is due exactly now.
    while (m.fixedTime + fixedDelta <= m.time + 1e-9 && steps < kMaxFixedStepsPerFrame) {
        m.fixedTime += fixedDelta;
        ++steps;
        // Fixed callbacks read the fixed clock and delta; the Publish after the loop restores the
        // frame's values.
        state.time = m.fixedTime;
        state.deltaTime = fixedDelta;
        m.RunStage<&Component::FixedUpdate>(kStageFixed, "FixedUpdate");
        m.RunHooks(FramePhase::AfterFixedStep);
    }
    // At the cap the fixed clock jumps to the frame's time: a first frame of 1 second with steps
    // of 0.02 runs 17, worth 0.34 seconds, and the remaining 0.66 is not caught up.
    if (steps == kMaxFixedStepsPerFrame) m.fixedTime = m.time;
    m.Publish(dt, deltaSeconds);

    // 4. per-frame updates
    m.RunStage<&Component::Update>(kStageUpdate, "Update");

    // 5. next-frame routines, in start order
    {
        size_t n = m.routines.size();
        for (size_t i = 0; i < n && i < m.routines.size(); ++i) {
            RoutineEntry* e = m.routines[i].get();
            // A routine that was stepped earlier in this frame, for example one started in Update,
            // is not resumed until the next.
            if (!e->handle || e->running || e->waitSetFrame >= m.frameCount) continue;
            auto& p = e->handle.promise();
            bool due = false;
            try {
                switch (p.wait) {
                case WaitKind::NextFrame:
                    due = true;
                    break;
                case WaitKind::Seconds:
                    due = m.time >= p.until;
                    break;
                case WaitKind::Awaitable:
                    due = !p.awaitable->KeepWaiting();
                    break;
                // A wait for another routine is ended by StopRoutine, and a wait for the end of
                // the frame by stage 9.
                default:
                    break;
                }
            } catch (...) {
                // Stored in the promise because LogRoutineFailure reads it there; a wait that
                // throws ends its routine.
                p.exception = std::current_exception();
                LogRoutineFailure(*e);
                StopRoutine({e->id});
                continue;
            }
            if (!due) continue;
            if (m.Step(e)) StopRoutine({e->id});
        }
    }

    // 6. due delayed calls
    {
        std::vector<Delayed> due;
        // Due calls are moved out before the first one runs, so an action that calls Invoke can't
        // disturb this loop.
        for (auto it = m.delayed.begin(); it != m.delayed.end();) {
            if (it->due <= m.time) {
                due.push_back(std::move(*it));
                it = m.delayed.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        for (auto& d : due) {
            // The call is dropped when its owner no longer exists, since the action may refer to
            // it.
            if (d.owner != 0 && !ObjectDB::IsAlive(d.owner)) continue;
            Guard(d.fn, "delayed call");
        }
    }

    // 7. late updates
    m.RunStage<&Component::LateUpdate>(kStageLate, "LateUpdate");

    // 8. GUI pass
    m.RunHooks(FramePhase::BeforeGUI);
    m.RunStage<&Component::OnGUI>(kStageGUI, "OnGUI");
    m.RunHooks(FramePhase::AfterGUI);

    // 9. end-of-frame routines
    {
        size_t n = m.routines.size();
        for (size_t i = 0; i < n && i < m.routines.size(); ++i) {
            RoutineEntry* e = m.routines[i].get();
            // waitSetFrame isn't tested here, so a routine that began this wait earlier in the
            // frame resumes at the end of the same frame.
            if (!e->handle || e->running || e->handle.promise().wait != WaitKind::EndOfFrame) continue;
            if (m.Step(e)) StopRoutine({e->id});
        }
    }

    // 10. deferred destroys, then a pending scene load
    ProcessDestroys();
    scenes_.ApplyPendingLoad();
    m.RunHooks(FramePhase::FrameEnd);
    // Comes last, when this frame's passes over the stage and routine lists are done and their
    // entries may move.
    m.Compact();
}

// A component stands for its game object; other kinds of object are ignored.
void DontDestroyOnLoad(Object* object) {
    if (auto* g = Cast<GameObject>(object)) return Engine::Current().Scenes().DontDestroyOnLoad(g);
    if (auto* c = Cast<Component>(object)) Engine::Current().Scenes().DontDestroyOnLoad(&c->GetGameObject());
}

} // namespace engine
