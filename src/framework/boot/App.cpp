/*
 * Drives an application from preparation through per-frame updates to a single shutdown. Prepare
 * and Initialize are coroutines that report failure by yielding CoroutineState::Failed; the update
 * methods do nothing until the launcher's initialized event has set isInitialized_. Each virtual
 * hook runs before the event that matches it. Preparing, initializing and quitting can be refused
 * by handlers through a Whether vote. The events sit in a runtime state slot, not in the App
 * object.
 */
#include "framework/boot/App.h"

#include "engine/core/RuntimeState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/application/AppServices.h"
#include "framework/timing/Atom.h"
#include "framework/helpers/CoreUtility.h"
#include "framework/input/InputManager.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "framework/application/VantorController.h"

namespace vantor::CoreFoundation {

using engine::ForeignAction;
using engine::Routine;
using engine::RoutineHandle;

namespace {

template <class F>
void CallSampled(const char* name, F&& f) {
    Profiler::BeginSample(name);
    f();
    Profiler::EndSample();
}

ISceneService* Scenes() { return AppServices::Current().scenes; }

Routine ScenesInitialize() { return Scenes()->Initialize(); }

// The active root nodes of every loaded scene, in scene and root order.
std::vector<engine::Ref<engine::GameObject>> ActiveRoots() {
    // Shutdown uses this list for two broadcasts with OnShutdown in between. Refs let Broadcast
    // pass over a root destroyed meanwhile, and a root that appears later gets neither message.
    std::vector<engine::Ref<engine::GameObject>> out;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        engine::Scene* s = engine::SceneManager::GetSceneAt(i);
        if (!s || !s->isLoaded()) continue;
        for (engine::GameObject* go : s->roots())
            if (go->activeInHierarchy()) out.emplace_back(go);
    }
    return out;
}

void Broadcast(const std::vector<engine::Ref<engine::GameObject>>& roots, const char* message) {
    for (const auto& r : roots)
        if (engine::GameObject* go = r.get()) go->BroadcastMessage(message);
}

struct AppEventsState {
    Event<Whether&> preparing, initializing, quitGuard;
    Event<> initialized, updating, lateUpdating, fixedUpdating, shuttingdown;
    Event<bool> appPaused;
};

engine::StateSlot<AppEventsState> appEventsState;

AppEventsState& AppS() { return appEventsState.Get("App"); }

}  // namespace

VANTOR_STATE(kAppState, "App", appEventsState);

Event<Whether&>& App::Preparing() { return AppS().preparing; }
Event<Whether&>& App::Initializing() { return AppS().initializing; }
Event<>& App::Initialized() { return AppS().initialized; }
Event<>& App::Updating() { return AppS().updating; }
Event<>& App::LateUpdating() { return AppS().lateUpdating; }
Event<>& App::FixedUpdating() { return AppS().fixedUpdating; }
Event<>& App::Shuttingdown() { return AppS().shuttingdown; }
Event<bool>& App::AppPaused() { return AppS().appPaused; }
Event<Whether&>& App::QuitGuard() { return AppS().quitGuard; }

// An application may go with its launcher's scene after the runtime's states.
App::~App() {
    // The hook captures this, so it has to leave the launcher's event before the object is gone.
    if (Event<Launcher*>* e = Launcher::FindInitialized()) e->Remove(initializedHook_);
}

bool App::IsInitialized() {
    App* app = Instance();
    return app && app->isInitialized_;
}

engine::GameObject* App::gameObject() {
    Launcher* l = Launcher::Instance();
    return l ? l->gameObject() : nullptr;
}

engine::Transform* App::tranform() {
    engine::GameObject* go = gameObject();
    return go ? go->transform() : nullptr;
}

std::string App::GetAppArg(const std::string& key) {
    PlatformSetting* p = Launcher::Platform();
    return p ? p->GetAppArg(key) : std::string();
}

ForeignAction App::OnRoutineValue(const engine::Variant& value) {
    // Any CoroutineState counts, Skipped as well as Failed: yielding one stops a routine started
    // through StartCoroutine. Other values answer NextFrame.
    bool state =
        value.kind() == engine::VariantKind::Enum && value.AsEnum().type == engine::EnumTraits<CoroutineState>::Type();
    return state ? ForeignAction::Stop : ForeignAction::NextFrame;
}

RoutineHandle App::StartCoroutine(Routine routine) {
    Launcher* l = Launcher::Instance();
    if (!l) {
        Log::Error("Launcher instance is null.");
        return {};
    }
    return l->StartCoroutine(std::move(routine), &App::OnRoutineValue);
}

RoutineHandle App::StartCoroutine(const std::function<Routine()>& factory) {
    if (!factory) return {};
    return StartCoroutine(factory());
}

void App::StopCoroutine(RoutineHandle handle) {
    Launcher* l = Launcher::Instance();
    if (!l) {
        Log::Error("Launcher instance is null.");
        return;
    }
    l->StopCoroutine(handle);
}

// Runs a hook's routine and translates what it yields. Skipped or true ends the step quietly and
// the caller goes on; false becomes CoroutineState::Failed; anything else is passed up unchanged
// to whoever drives the outer routine.
Routine App::RunAppStep(Routine step) {
    while (step.MoveNext()) {
        const engine::YieldInstruction& y = step.Current();
        if (IsCoroutineState(y, CoroutineState::Skipped)) co_return;
        if (y.IsForeign() && y.value.kind() == engine::VariantKind::Bool) {
            if (y.value.AsBool()) co_return;
            co_yield CoroutineState::Failed;
            co_return;
        }
        co_yield y;
    }
}

Routine App::OnPreparing() { co_await engine::Next(); }
Routine App::OnInitializing() { co_await engine::Next(); }

Routine App::Prepare() {
    co_await RunAppStep(OnPreparing());
    if (Preparing().HasHandlers()) {
        // The vote starts at true in And mode, so silence is consent and one Failed is final: a
        // later Succeed does not change it.
        Whether vote(Whether::Mode::And, true);
        Preparing().Invoke(vote);
        if (!vote.Value) co_yield CoroutineState::Failed;
    }
}

Routine App::Initialize() {
    // Removes the hook of an earlier call first, so that running Initialize twice does not leave
    // two hooks on the event.
    Launcher::Initialized().Remove(initializedHook_);
    initializedHook_ = Delegate<void(Launcher*)>([this](Launcher*) {
        Launcher::Initialized().Remove(initializedHook_);
        // Set before OnInitialized, so code called from there already sees IsInitialized() as
        // true.
        isInitialized_ = true;
        OnInitialized();
        if (isInitialized_) Initialized().Invoke();
    });
    // Added before the first co_await. The application becomes initialized when the launcher
    // raises this event, not when this routine ends.
    Launcher::Initialized().Add(initializedHook_);

    co_await Launcher::RunStep(ScenesInitialize());
    co_await RunAppStep(OnInitializing());
    if (Initializing().HasHandlers()) {
        Whether vote(Whether::Mode::And, true);
        Initializing().Invoke(vote);
        if (!vote.Value) {
            co_yield CoroutineState::Failed;
            // Ends the routine even if the driver resumes it after the failure, so the camera
            // check is not reached.
            co_return;
        }
    }
    // Checked last, so the scenes, OnInitializing and the Initializing handlers have all had the
    // chance to provide a camera.
    if (!Scenes()->HasMainCamera()) {
        Log::Error("The main camera is not set.\nThe main camera can be set up by the CameraManager component.");
        co_yield CoroutineState::Failed;
    }
}

void App::Update() {
    if (!isInitialized_) return;
    // The order matters: input is refreshed before OnUpdate, so the application, and the
    // controllers AppBase runs from there, read this frame's input. Updating handlers follow, and
    // the scene service sees the results of them all.
    CallSampled("AtomManager.Update", [] { AtomManager::Update(); });
    CallSampled("InputManager.Update", [] { Inputs::InputManager::FrameUpdate(); });
    Profiler::BeginSample("App.Update");
    OnUpdate();
    Profiler::EndSample();
    Updating().Invoke();
    CallSampled("SceneManager.Update", [] { Scenes()->Update(); });
}

void App::LateUpdate() {
    if (!isInitialized_) return;
    OnLateUpdate();
    LateUpdating().Invoke();
}

void App::FixedUpdate() {
    if (!isInitialized_) return;
    OnFixedUpdate();
    FixedUpdating().Invoke();
}

void App::Pause(bool paused) {
    // Unlike the update methods this is not held back by isInitialized_, so OnPause must cope with
    // a call during startup.
    OnPause(paused);
    AppPaused().Invoke(paused);
}

bool App::Quit() {
    App* app = Instance();
    // True means nothing objects to quitting, not that this call did the work: without an
    // initialized application, or once shutdown has begun, it returns without calling
    // CoreUtility::Quit.
    if (!app || !app->isInitialized_ || app->isShuttingdown_ || app->hasShutdown_) return true;
    if (QuitGuard().HasHandlers()) {
        Whether vote(Whether::Mode::And, true);
        QuitGuard().Invoke(vote);
        // A refusal leaves the state untouched, so Quit can be tried again later.
        if (!vote.Value) return false;
    }
    app->Shutdown();
    CoreUtility::Quit();
    return true;
}

void App::Shutdown() {
    // A finished shutdown counts like a running one: the engine's end notification after an
    // explicit quit must not release things a second time.
    if (!isInitialized_ || isShuttingdown_ || hasShutdown_) return;
    // Set before the first broadcast, so an OnWillDestroy receiver that calls Quit or Shutdown
    // does not start a second shutdown.
    hasShutdown_ = true;
    auto roots = ActiveRoots();
    Broadcast(roots, "OnWillDestroy");
    isShuttingdown_ = true;
    try {
        OnShutdown();
    } catch (...) {
        // hasShutdown_ stays set after an exception, so the shutdown is not repeated and the steps
        // below are skipped.
        isShuttingdown_ = false;
        throw;
    }
    isShuttingdown_ = false;
    Broadcast(roots, "OnDidDestroy");
    Shuttingdown().Invoke();
    Scenes()->Shutdown();
    // Cleared only after the Shuttingdown handlers have run and the scene service has stopped,
    // either of which may still use the events. The launcher is told last.
    ClearEvents();
    if (Launcher* l = Launcher::Instance()) l->OnShutdown();
}

void App::ClearEvents() {
    Preparing().Clear();
    Initializing().Clear();
    Initialized().Clear();
    Updating().Clear();
    LateUpdating().Clear();
    FixedUpdating().Clear();
    Shuttingdown().Clear();
    AppPaused().Clear();
    QuitGuard().Clear();
}

void AppBase::OnUpdate() {
    App::OnUpdate();
    // This is where controllers get their frame step, after the base hook and before the Updating
    // handlers. A subclass that overrides OnUpdate must call this version to keep them running.
    VantorController::Update();
}

void AppBase::OnLateUpdate() {
    App::OnLateUpdate();
    // Controllers such as FollowController move here, so LateUpdating handlers see the final
    // positions of this pass.
    VantorController::LateUpdate();
}

}  // namespace vantor::CoreFoundation
