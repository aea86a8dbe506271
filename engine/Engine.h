// The engine instance and its frame loop.
//
// One Engine exists at a time (tests make one per test). RunFrame(delta) runs one frame:
//   1. time advance, then FrameStart hooks (bundle and web-request pumps)
//   2. first-frame callbacks (Start)
//   3. fixed steps, each followed by the AfterFixedStep hooks (physics events)
//   4. per-frame updates (Update)
//   5. next-frame routines in start order (also seconds, awaitables and routine ends)
//   6. due delayed calls (Invoke, delayed destroy)
//   7. late updates (LateUpdate)
//   8. GUI pass (BeforeGUI hooks, OnGUI, AfterGUI hooks)
//   9. end-of-frame routines
//  10. deferred destroys, then a pending scene load
// Destroys requested by destroy callbacks run in the same pass, for up to 64 rounds; the rest wait
// for the next frame (logged). Objects made by the callbacks of a scene being replaced (or of the
// engine ending) are destroyed with it, callbacks included, and so are objects that the callbacks
// of a dying tree place under any part of that tree.
// An exception escaping any callback, routine or hook is written to the engine log at exception
// level and the frame goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace engine {

class Component;
class Object;

enum class FramePhase { FrameStart, AfterFixedStep, BeforeGUI, AfterGUI, FrameEnd };

class Engine {
public:
    struct Config {
        RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
        bool isEditor = false;
        int screenWidth = 1280;
        int screenHeight = 720;
        std::string packagedDataPath;
        std::string persistentDataPath;
        std::string temporaryCachePath;
        // Real time from the wall clock (player) or advanced by each frame's delta (tests).
        bool realClock = false;
    };

    Engine() : Engine(Config{}) {}
    explicit Engine(Config config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The live engine; throws std::logic_error when there is none.
    static Engine& Current();
    static bool Exists();

    void RunFrame(float deltaSeconds);
    // Advances the fake real-time clock without running a frame.
    void AdvanceRealTime(double seconds);

    SceneManager& Scenes() { return scenes_; }

    int AddHook(FramePhase phase, std::function<void()> hook);
    void RemoveHook(int id);

    // Frame routines and delayed calls; `owner` may be null for engine-level work.
    RoutineHandle StartRoutine(Component* owner, Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopRoutines(const Component* owner);
    bool IsRoutineRunning(RoutineHandle handle) const;
    size_t RoutineCount() const;
    void Invoke(Component* owner, std::function<void()> action, float delaySeconds);

    void RequestDestroy(Object* object, float delaySeconds);
    // Destroys every object now (used at teardown).
    void DestroyAll();

    // Runs `fn`, logging at exception level if it throws; `where` names the callback.
    static void Guard(const std::function<void()>& fn, const std::string& where);

private:
    friend class GameObject;
    friend class Component;
    friend class SceneManager;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    SceneManager scenes_;

    void OnComponentEnabled(Component* c);
    void OnComponentDisabled(Component* c);
    void ProcessDestroys();
    void DestroyObjectNow(Object* object);
    // Destroys every root object of `scenes`, with callbacks, including objects those callbacks
    // create there; false when objects were still being created after the last allowed round.
    bool DestroySceneObjects(const std::vector<Scene*>& scenes);
};

// Shorthands for the common calls.
inline SceneManager& Scenes() { return Engine::Current().Scenes(); }
void DontDestroyOnLoad(Object* object);
// Clones `original` with its children and components (the engine's instantiate). The clone is
// named with the "(Clone)" suffix, keeps active flags, and references inside the tree point into
// the clone. It is placed under `parent` (or at the root of the active scene).
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const struct Vector3& position,
                        const struct Quaternion& rotation, Transform* parent = nullptr);

} // namespace engine
