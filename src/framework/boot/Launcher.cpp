/*
 * Boots the application from a scene component, then passes frame and lifecycle calls on to it.
 * Awake settles the settings in force and their arguments; Start checks the services and starts
 * one routine, in which a wrapper steps the preparing chain and that chain awaits the initialising
 * one. Values yielded by a step travel up through RunStep, which absorbs Skipped, to the wrapper,
 * which turns Failed or an exception into failure notifications. The application pointer is null
 * until the chain has called the factory, so the forwarding methods test it first. The events and
 * the argument flag live in runtime state, not in the component.
 */
#include "framework/boot/Launcher.h"

#include "framework/values/StaticScriptEvent.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "framework/application/AppServices.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"

namespace vantor::CoreFoundation {

using engine::Routine;

namespace {
const AppServices& Services() { return AppServices::Current(); }

// A service's start-up step; an empty one (it has ended) when the service is not installed. Kept
// out of the co_await expressions: a conditional there makes GCC 12 destroy the temporary twice.
enum class Step { AssetsPrepare, AssetsInitialize, SdkInitialize };
Routine ServiceStep(Step step) {
    const AppServices& s = Services();
    switch (step) {
        case Step::AssetsPrepare: return s.assets ? s.assets->Prepare() : Routine();
        case Step::AssetsInitialize: return s.assets ? s.assets->Initialize() : Routine();
        case Step::SdkInitialize: return s.sdk ? s.sdk->Initialize() : Routine();
    }
    return {};
}

// Kept in a state slot, so static accessors reach it without a launcher instance. Get is used
// where a runtime is expected, TryGet where there may be none.
struct LauncherState {
    Event<Launcher*> preparing, prepared, initialized, failed;
    Event<const std::string&> logCallBack;
    bool canSetAppArg = false;
};

engine::StateSlot<LauncherState> launcherState;

LauncherState& LauncherS() { return launcherState.Get("Launcher"); }
}  // namespace

VANTOR_STATE(kLauncherState, "Launcher", launcherState);

Event<Launcher*>& Launcher::Preparing() { return LauncherS().preparing; }
Event<Launcher*>& Launcher::Prepared() { return LauncherS().prepared; }
Event<Launcher*>& Launcher::Initialized() { return LauncherS().initialized; }
Event<Launcher*>& Launcher::Failed() { return LauncherS().failed; }
Event<const std::string&>& Launcher::LogCallBack() { return LauncherS().logCallBack; }
Event<Launcher*>* Launcher::FindInitialized() {
    LauncherState* s = launcherState.TryGet();
    return s ? &s->initialized : nullptr;
}
bool Launcher::CanSetAppArg() { return LauncherS().canSetAppArg; }

PlatformSetting* Launcher::Platform() {
    Launcher* l = Instance();
    return l ? l->platformSetting_ : nullptr;
}

void Launcher::SetAppArg(const std::string& key, const std::string& val) {
    if (PlatformSetting* p = Platform()) p->SetAppArg(key, val);
    else Log::Error("Launcher instance is null.");
}

// On Skipped the step is dropped where it stands and the rest of its body does not run. Failed
// gets no special treatment here: it is yielded on like a wait and is recognised by
// PreparingAsyncWrapper.
Routine Launcher::RunStep(Routine step) {
    while (step.MoveNext()) {
        const engine::YieldInstruction& y = step.Current();
        if (IsCoroutineState(y, CoroutineState::Skipped)) co_return;
        co_yield y;
    }
}

// Finds the first platformList entry equal to the running platform and takes the setting at the
// same index: a match at index 1 uses settingList[1]. An overridden entry replaces the default
// altogether; otherwise the default stays in force with the entry as its agent. With no match, a
// null entry or a settingList that is too short, the default is used alone.
void Launcher::ChooseSettings() {
    if (!defaultSetting) {
        ownDefault_ = std::make_unique<PlatformSetting>();
        defaultSetting = ownDefault_.get();
    }
    platformSetting_ = defaultSetting;
    int running = int(engine::Application::platform());
    for (size_t i = 0; i < platformList.size(); ++i) {
        if (platformList[i] != running) continue;
        PlatformSetting* entry = i < settingList.size() ? settingList[i] : nullptr;
        if (entry) {
            if (entry->Overridden()) platformSetting_ = entry;
            else defaultSetting->SetAgent(entry);
        }
        break;
    }
    // Comes last because Initialize looks at the agent when it decides on the platform name.
    platformSetting_->Initialize();
}

void Launcher::Awake() {
    SingletonComponent::Awake();
    engine::Screen::set_sleepTimeout(engine::SleepTimeout::NeverSleep);
    ChooseSettings();
    // Needs the argument map that ChooseSettings has just had built. A command-line value replaces
    // a configured one with the same key.
    for (auto& [k, v] : engine::Application::commandLineArgs()) platformSetting_->SetAppArg(k, v);
    // Drops an earlier registration first, so that a second Awake does not leave two.
    if (logToken_) engine::Application::RemoveLogMessageReceived(logToken_);
    logToken_ = engine::Application::AddLogMessageReceived(&Launcher::LogCallBackF);
}

void Launcher::LogCallBackF(std::string_view message, std::string_view stackTrace, engine::LogType type) {
    // The console also writes before and after any runtime.
    LauncherState* state = launcherState.TryGet();
    // Tested before the text is put together, so entries cost no string building while nobody
    // listens.
    if (!state || !state->logCallBack.HasHandlers()) return;
    if (type != engine::LogType::Error && type != engine::LogType::Assert && type != engine::LogType::Exception) return;
    std::string text(message);
    text += '\n';
    text += stackTrace;
    state->logCallBack.Invoke(text);
}

// Tries the built-in asset first and the asset service second; if neither has it, the pipeline is
// left as it was. The render pipeline service must be installed, and the asset service too when
// the built-in lookup finds nothing. The mode is set on the asset before it is installed.
void Launcher::ResetGraphicsSettings() {
    IRenderPipelineService* pipeline = Services().renderPipeline;
    engine::Object* asset = pipeline->LoadBuiltinAsset("Shaders/Core/RenderPipelineCore");
    if (!asset) asset = Services().assets->Load("Shaders/Core/RenderPipelineCore.asset");
    if (!asset) return;
    pipeline->SetMode(asset, renderPipelineMode);
    pipeline->Install(asset);
}

void Launcher::Start() {
    // Without every service the chain would run half a client: refuse, naming the missing one.
    std::string_view missing = Services().Missing();
    if (!missing.empty()) {
        Log::Error("Start-up refused: " + MissingServiceMessage(missing));
        // Same order as in the wrapper: configured listeners, then failedEvent, then the static
        // Failed event.
        InvokeFailedEvent();
        Failed().Invoke(this);
        return;
    }
    ResetGraphicsSettings();
    App::StartCoroutine([this] { return PreparingAsyncWrapper(); });
}

void Launcher::InvokeFailedEvent() {
    // Pairs targets with methods up to the shorter list: three targets and two methods send two
    // messages. A null target fails both casts and is passed over.
    size_t n = std::min(failedEventTargets.size(), failedEventMethods.size());
    for (size_t i = 0; i < n; ++i) {
        engine::Object* target = failedEventTargets[i];
        if (auto* go = dynamic_cast<engine::GameObject*>(target)) go->SendMessage(failedEventMethods[i]);
        else if (auto* c = dynamic_cast<engine::Component*>(target)) c->ReceiveMessage(failedEventMethods[i], {});
    }
    failedEvent.Invoke();
}

// Steps the chain by hand instead of awaiting it, so that it can catch what a step throws and look
// at each value on its way up. An exception ends the routine after the notifications.
Routine Launcher::PreparingAsyncWrapper() {
    Routine impl = PreparingAsyncImpl();
    for (;;) {
        // An exception out of a start-up step (the game's Main raising, say) fails the start-up.
        std::string error;
        bool more = false;
        try {
            more = impl.MoveNext();
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown exception";
        }
        if (!error.empty()) {
            Log::Error("Start-up failed: " + error);
            InvokeFailedEvent();
            Failed().Invoke(this);
            co_return;
        }
        if (!more) co_return;
        const engine::YieldInstruction& y = impl.Current();
        // Listeners are told first; the value is then yielded on, and a CoroutineState reaching
        // the top ends the routine.
        if (IsCoroutineState(y, CoroutineState::Failed)) {
            InvokeFailedEvent();
            Failed().Invoke(this);
        }
        co_yield y;
    }
}

// Runs in a fixed order: asset preparation, the Preparing event, participants, asset
// initialisation, the application, the Prepared event, then initialisation. The application is
// made only after the assets are initialised, so its constructor and Prepare can count on that
// step having ended.
Routine Launcher::PreparingAsyncImpl() {
    co_await RunStep(ServiceStep(Step::AssetsPrepare));
    Preparing().Invoke(this);
    LauncherS().canSetAppArg = true;
    // A copy, so the loop stays valid if the list changes while a step is suspended. A participant
    // added meanwhile is not prepared here, but the fresh copy in InitializeAsyncImpl includes it.
    auto participants = platformSetting_->AppSetupList();
    for (auto& p : participants) co_await RunStep(p->Prepare());
    LauncherS().canSetAppArg = false;
    co_await RunStep(ServiceStep(Step::AssetsInitialize));
    app_ = makeAppFunc_ ? makeAppFunc_() : nullptr;
    if (!app_) {
        Log::ErrorFormat("Entry class is not incorrect");
        co_yield CoroutineState::Failed;
        co_return;
    }
    co_await RunStep(app_->Prepare());
    Prepared().Invoke(this);
    co_await InitializeAsyncImpl();
}

// Opens the argument flag a second time for the SDK and the participants, and closes it before the
// application initialises. Participants hear OnInitialized only after the application's own step
// has ended, and the Initialized event follows them.
Routine Launcher::InitializeAsyncImpl() {
    LauncherS().canSetAppArg = true;
    co_await RunStep(ServiceStep(Step::SdkInitialize));
    auto participants = platformSetting_->AppSetupList();
    for (auto& p : participants) co_await RunStep(p->Initialize());
    LauncherS().canSetAppArg = false;
    co_await RunStep(app_->Initialize());
    for (auto& p : participants) p->OnInitialized();
    Initialized().Invoke(this);
}

void Launcher::Update() {
    // The settings go first, so the load cap they set is in place when the assets update in the
    // same frame. Both run during start-up too, before there is an application.
    if (platformSetting_) platformSetting_->Update();
    Profiler::BeginSample("AssetManager.Update");
    if (IAssetService* a = Services().assets) a->Update();
    Profiler::EndSample();
    if (app_) app_->Update();
}

void Launcher::LateUpdate() {
    if (app_) app_->LateUpdate();
}

void Launcher::FixedUpdate() {
    if (app_) app_->FixedUpdate();
}

void Launcher::OnApplicationPause(bool paused) {
    if (app_) app_->Pause(paused);
}

void Launcher::OnApplicationQuit() {
    if (app_) app_->Shutdown();
}

// The asset service goes first and the SDK last. Participants are told whether or not the chain
// got as far as initialising them. StopAllCoroutines also ends a start-up chain that is still
// running on this component.
void Launcher::OnShutdown() {
    if (IAssetService* a = Services().assets) a->Shutdown();
    if (platformSetting_) {
        auto participants = platformSetting_->AppSetupList();
        for (auto& p : participants) p->OnShutdown();
    }
    StopAllCoroutines();
    if (ISdkService* sdk = Services().sdk) sdk->Shutdown();
}

// The application is released first but destroyed last, so app() still returns it while the base
// class's OnDestroy runs.
void Launcher::OnDestroy() {
    if (app_) app_->Release();
    if (logToken_) engine::Application::RemoveLogMessageReceived(logToken_);
    logToken_ = 0;
    SingletonComponent::OnDestroy();
    app_.reset();
}

void Launcher::RefreshAssetsByNormalMode() {
    if (IAssetService* a = Services().assets) a->Refresh(false);
}

void Launcher::RefreshAssetsByDeepMode() {
    if (IAssetService* a = Services().assets) a->Refresh(true);
}

VANTOR_DEFINE_TYPE(Launcher, "Launcher")
void Launcher::Bind(engine::ClassBuilder<Launcher>& b) {
    b.Field("renderPipelineMode", &Launcher::renderPipelineMode)
        .Field("platformList", &Launcher::platformList)
        .Field("settingList", &Launcher::settingList)
        .Field("defaultSetting", &Launcher::defaultSetting)
        .Field("failedEventTargets", &Launcher::failedEventTargets)
        .Field("failedEventMethods", &Launcher::failedEventMethods)
        .StaticProperty<PlatformSetting*>("Platform", &Launcher::Platform)
        .StaticProperty<bool>("CanSetAppArg", &Launcher::CanSetAppArg)
        .StaticMethod("SetAppArg", &Launcher::SetAppArg)
        .Method("RefreshAssetsByNormalMode", &Launcher::RefreshAssetsByNormalMode)
        .Method("RefreshAssetsByDeepMode", &Launcher::RefreshAssetsByDeepMode)
        .Method("RefreshAssetsByNormalModeValidation", &Launcher::RefreshAssetsByNormalModeValidation)
        .Method("RefreshAssetsByDeepModeValidation", &Launcher::RefreshAssetsByDeepModeValidation);
    // Each entry is given the accessor function, not the event itself, because the events belong
    // to the runtime's state.
    auto& events = b.info().events;
    events.push_back(StaticScriptEvent("Preparing", &Launcher::Preparing));
    events.push_back(StaticScriptEvent("Prepared", &Launcher::Prepared));
    events.push_back(StaticScriptEvent("Initialized", &Launcher::Initialized));
    events.push_back(StaticScriptEvent("Failed", &Launcher::Failed));
    events.push_back(StaticScriptEvent("LogCallBack", &Launcher::LogCallBack));
}

}  // namespace vantor::CoreFoundation
