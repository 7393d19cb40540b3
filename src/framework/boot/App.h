#pragma once
#include <functional>
#include <string>

#include "engine/runtime/Routine.h"
#include "framework/application/CoroutineState.h"
#include "framework/values/Delegate.h"
#include "framework/application/Singleton.h"
#include "framework/application/Whether.h"

namespace vantor::engine {
class GameObject;
class Transform;
}  // namespace vantor::engine

namespace vantor::CoreFoundation {

class Launcher;

// The application object: one per process, made during start-up by the launcher's factory. It
// owns the start-up routines the launcher steps, the votes and lifecycle events, the fixed order
// of the per-frame passes, the host of routines every subsystem uses, and the shutdown sequence.
// Main thread only.
class App : public Singleton<App> {
public:
    App() = default;
    ~App() override;

    // Votes (a Whether in mode And, starting true) and lifecycle events, the runtime's.
    static Event<Whether&>& Preparing();
    static Event<Whether&>& Initializing();
    static Event<>& Initialized();
    static Event<>& Updating();
    static Event<>& LateUpdating();
    static Event<>& FixedUpdating();
    static Event<>& Shuttingdown();
    static Event<bool>& AppPaused();
    static Event<Whether&>& QuitGuard();

    static bool IsInitialized();
    // The running launcher's node (the application's root node) and its transform.
    static engine::GameObject* gameObject();
    static engine::Transform* tranform();
    static std::string GetAppArg(const std::string& key);

    // Runs the routine on the launcher component (first step inside the call). A CoroutineState
    // value that reaches the top ends it. Without a launcher: "Launcher instance is null." and a
    // null handle.
    static engine::RoutineHandle StartCoroutine(engine::Routine routine);
    static engine::RoutineHandle StartCoroutine(const std::function<engine::Routine()>& factory);
    template <class TArg>
    static engine::RoutineHandle StartCoroutine(const std::function<engine::Routine(TArg)>& factory, TArg arg) {
        if (!factory) return {};
        return StartCoroutine(factory(std::move(arg)));
    }
    static void StopCoroutine(engine::RoutineHandle handle);
    // What the routine host does with a value yielded to the top of a routine.
    static engine::ForeignAction OnRoutineValue(const engine::Variant& value);

    // The quit vote, then Shutdown and the quit itself. False when vetoed; true (doing nothing)
    // before initialisation or while shutting down.
    static bool Quit();

    // Start-up routines the launcher runs as steps.
    engine::Routine Prepare();
    engine::Routine Initialize();

    void Update();
    void LateUpdate();
    void FixedUpdate();
    void Pause(bool paused);
    // Runs once: a call while it runs or after it has finished does nothing.
    void Shutdown();

    bool isInitialized() const { return isInitialized_; }
    bool isShuttingdown() const { return isShuttingdown_; }
    bool hasShutdown() const { return hasShutdown_; }

    // Application step rules for OnPreparing/OnInitializing: Skipped or true ends the step, false
    // fails start-up, anything else is passed on and the step resumes at the next advance.
    static engine::Routine RunAppStep(engine::Routine step);

    static void ClearEvents();

protected:
    virtual engine::Routine OnPreparing();
    virtual engine::Routine OnInitializing();
    virtual void OnInitialized() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnPause(bool paused) {}
    virtual void OnShutdown() {}

private:
    bool isInitialized_ = false;
    bool isShuttingdown_ = false;
    bool hasShutdown_ = false;
    Delegate<void(Launcher*)> initializedHook_;
};

// Adds the per-frame passes of the per-node controller registry (VantorController).
class AppBase : public App {
protected:
    void OnUpdate() override;
    void OnLateUpdate() override;
};

}  // namespace vantor::CoreFoundation
