#include "LauncherFixture.h"
#include "framework/application/NullServices.h"

#include "framework/handles/DefaultHandle.h"
#include "framework/boot/IAppSetup.h"
#include "support/TestTypes.h"

using namespace boottest;
using engine::Console;
using engine::Next;

namespace {

std::vector<std::string> ConsoleMessages() {
    std::vector<std::string> out;
    for (auto& e : Console::StopCapture()) out.push_back(e.message);
    return out;
}

Routine YieldSkippedFirst(const char* name) {
    T(name);
    co_yield CoroutineState::Skipped;
    T("after skipped (never)");
}

Routine WaitThenSkip(const char* name) {
    T(std::string(name) + " 1");
    co_await Next();
    T(std::string(name) + " 2");
    co_yield CoroutineState::Skipped;
    T("after skipped (never)");
}

struct Participant : IAppSetup {
    std::string name;
    explicit Participant(std::string n) : name(std::move(n)) {}
    Routine Prepare() override {
        T(name + ".Prepare canSet=" + (Launcher::CanSetAppArg() ? "1" : "0"));
        co_return;
    }
    Routine Initialize() override {
        T(name + ".Initialize canSet=" + (Launcher::CanSetAppArg() ? "1" : "0"));
        co_await Next();
    }
    void OnInitialized() override { T(name + ".OnInitialized"); }
    void OnShutdown() override { T(name + ".OnShutdown"); }
};

// A configured listener of the launcher's failure event.
class FailureReceiver : public engine::Behaviour {
    VANTOR_OBJECT(FailureReceiver, engine::Behaviour)
public:
    void OnBootFailed() { T("FailureReceiver.OnBootFailed"); }
};

}  // namespace

VANTOR_DEFINE_TYPE(FailureReceiver, "FailureReceiver")
void FailureReceiver::Bind(engine::ClassBuilder<FailureReceiver>& b) {
    b.Method("OnBootFailed", &FailureReceiver::OnBootFailed);
}

VANTOR_TEST_TYPES(FailureReceiver);

class LauncherTest : public LauncherFixture {
protected:
    void Watch() {
        Launcher::Preparing() += [this](Launcher*) { T(F("Launcher.Preparing")); };
        Launcher::Prepared() += [this](Launcher*) { T(F("Launcher.Prepared")); };
        Launcher::Initialized() += [this](Launcher*) { T(F("Launcher.Initialized")); };
        Launcher::Failed() += [this](Launcher*) {
            T(F("Launcher.Failed"));
            failed = true;
        };
        App::Initialized() += [this] { T(F("App.Initialized")); };
    }
};

TEST_F(LauncherTest, ChainRunsOneStepPerFrame) {
    Watch();
    MakeLauncher();
    services->assets.prepare = [] { return YieldSkippedFirst("AssetManager.Prepare"); };
    services->assets.initialize = [] { return WaitThenSkip("AssetManager.Initialize"); };
    services->sdk.initialize = [] { return YieldSkippedFirst("SDKManager.Initialize"); };
    services->scenes.initialize = [] { return YieldSkippedFirst("SceneManager.Initialize"); };
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(RunUntilSettled(), 4);
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           // frame 1: Start runs the chain's first advance
                           "AssetManager.Prepare", "f1 Launcher.Preparing", "AssetManager.Initialize 1",
                           // frame 2: a Skipped step ends and the next phase starts in the same frame
                           "AssetManager.Initialize 2", "OnPreparing",
                           // frame 3
                           "f3 Launcher.Prepared", "SDKManager.Initialize", "SceneManager.Initialize", "OnInitializing",
                           // frame 4: the launcher's event, the application's one-shot handler among
                           // its handlers in the order added, then the first late pass
                           "f4 Launcher.Initialized", "OnInitialized", "f4 App.Initialized", "OnLateUpdate"}));
    EXPECT_TRUE(app->isInitialized());
    EXPECT_EQ(App::Instance(), app);
    EXPECT_EQ(App::gameObject(), node);
}

TEST_F(LauncherTest, StepsAwaitHandles) {
    Watch();
    MakeLauncher();
    auto handle = std::make_shared<DefaultHandle>();
    services->assets.initialize = [&]() -> Routine {
        T("waiting");
        co_await handle;
        T("handle done");
    };
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Trace().back(), "waiting");
    EXPECT_EQ(app, nullptr);
    handle->Complete();
    Frame();
    EXPECT_EQ(Trace().back(), "OnPreparing");
    EXPECT_EQ(RunUntilSettled(), 8);
}

TEST_F(LauncherTest, NullFactoryFailsOnceAndKeepsUpdatingTheAssetManager) {
    Watch();
    int assetUpdates = 0, failedListeners = 0;
    services->assets.update = [&] { ++assetUpdates; };
    MakeLauncher(false);
    launcher->failedEvent += [&] { ++failedListeners; };
    auto* receiver = engine::GameObject::Create("Receiver")->AddComponent<FailureReceiver>();
    launcher->failedEventTargets = {receiver, receiver->gameObject()};
    launcher->failedEventMethods = {"OnBootFailed", "OnBootFailed"};
    Console::StartCapture();
    for (int i = 0; i < 5; ++i) Frame();
    auto msgs = ConsoleMessages();
    EXPECT_EQ(std::count(msgs.begin(), msgs.end(), "Entry class is not incorrect"), 1);
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "f1 Launcher.Failed"), 1);
    EXPECT_EQ(failedListeners, 1);
    // The configured listeners (a component, then a node) run first, then Failed.
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "FailureReceiver.OnBootFailed"), 2);
    EXPECT_LT(std::find(Trace().begin(), Trace().end(), "FailureReceiver.OnBootFailed"),
              std::find(Trace().begin(), Trace().end(), "f1 Launcher.Failed"));
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "OnPreparing"), 0);
    EXPECT_EQ(assetUpdates, 5);
    EXPECT_EQ(engine::RoutineScheduler::Main().Count(), 0u);
    EXPECT_FALSE(App::IsInitialized());
}

TEST_F(LauncherTest, FailedStepsEndStartUpForGood) {
    struct Case {
        const char* name;
        std::function<void(LauncherFixture&)> arrange;
        const char* message;  // logged on the console, if any
    };
    std::vector<Case> cases = {
        {"prepare vote", [](auto&) { App::Preparing() += [](Whether& w) { w.Failed(); }; }, nullptr},
        {"initialize vote",
         [](auto&) {
             App::Initializing() += [](Whether& w) { w.Succeed(); };  // mode And: stays true
             App::Initializing() += [](Whether& w) { w.Failed(); };
         },
         nullptr},
        {"step yields false",
         [](LauncherFixture& f) {
             f.configure = [](TraceApp& a) {
                 a.initializing = []() -> Routine {
                     co_yield false;
                     T("after false (never)");
                 };
             };
         },
         nullptr},
        {"sdk step fails",
         [](LauncherFixture& f) { f.services->sdk.initialize = []() -> Routine { co_yield CoroutineState::Failed; }; },
         nullptr},
        {"no main camera", [](LauncherFixture& f) { f.services->scenes.hasMainCamera = nullptr; },
         "The main camera is not set.\nThe main camera can be set up by the CameraManager component."},
    };
    for (auto& c : cases) {
        TearDown();
        SetUp();
        frame = 0;
        failed = false;
        configure = [](TraceApp&) {};
        Watch();
        int failedListeners = 0;
        c.arrange(*this);
        MakeLauncher();
        launcher->failedEvent += [&] { ++failedListeners; };
        Console::StartCapture();
        RunUntilSettled();
        for (int i = 0; i < 3; ++i) Frame();
        auto msgs = ConsoleMessages();
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(failedListeners, 1) << c.name;
        EXPECT_FALSE(App::IsInitialized()) << c.name;
        EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "after false (never)"), 0) << c.name;
        if (c.message) {
            EXPECT_EQ(std::count(msgs.begin(), msgs.end(), c.message), 1) << c.name;
        }
        for (auto& t : Trace()) EXPECT_EQ(t.find("Initialized"), std::string::npos) << c.name << ": " << t;
        // The failed application's passes do nothing.
        Trace().clear();
        Frame();
        EXPECT_TRUE(Trace().empty()) << c.name;
        EXPECT_TRUE(App::Quit()) << c.name;
    }
}

TEST_F(LauncherTest, ApplicationStepEndsOnTrueInTheSameAdvance) {
    Watch();
    configure = [](TraceApp& a) {
        a.initializing = []() -> Routine {
            co_yield true;
            T("after true (never)");
        };
    };
    MakeLauncher();
    EXPECT_EQ(RunUntilSettled(), 2);  // OnInitializing takes no frame
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "after true (never)"), 0);
}

TEST_F(LauncherTest, ParticipantsRunInTheirWindows) {
    MakeLauncher();
    auto a = std::make_shared<Participant>("a"), b = std::make_shared<Participant>("b");
    launcher->platformSetting()->AppSetupList() = {a, b};
    EXPECT_EQ(RunUntilSettled(), 5);
    std::vector<std::string> got;
    for (auto& t : Trace())
        if (t[0] == 'a' || t[0] == 'b') got.push_back(t);
    EXPECT_EQ(got, (std::vector<std::string>{"a.Prepare canSet=1", "b.Prepare canSet=1", "a.Initialize canSet=1",
                                             "b.Initialize canSet=1", "a.OnInitialized", "b.OnInitialized"}));
    EXPECT_FALSE(Launcher::CanSetAppArg());
}

TEST_F(LauncherTest, SettingsChoiceAndStartupArguments) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    const char* argv[] = {"vantor", "SkipSDK=true"};
    engine::Application::SetCommandLine(argv);
    node = engine::GameObject::Create("App");
    node->SetActive(false);  // configure before it wakes
    launcher = node->AddComponent<Launcher>();
    auto* defaults = node->AddComponent<PlatformSetting>();
    auto* android = node->AddComponent<PlatformSetting>();
    auto* ios = node->AddComponent<PlatformSetting>();
    defaults->debugLevel = Log::LogType::Warnning;
    defaults->argsKey = {"ChannelName"};
    defaults->argsVal = {"dev"};
    android->platformName = "android-entry";
    android->debugLevel = Log::LogType::Info;
    ios->overridden = true;
    launcher->defaultSetting = defaults;
    launcher->platformList = {int(engine::RuntimePlatform::IPhonePlayer), int(engine::RuntimePlatform::Android)};
    launcher->settingList = {ios, android};
    node->SetActive(true);
    // Not overridden: the defaults stay in force and only borrow the entry's name.
    EXPECT_EQ(Launcher::Platform(), defaults);
    EXPECT_EQ(Launcher::Platform()->PlatformName(), "android-entry");
    EXPECT_EQ(Log::LogLevel(), 2);
    EXPECT_EQ(App::GetAppArg("ChannelName"), "dev");
    EXPECT_EQ(App::GetAppArg("SkipSDK"), "true");
    Launcher::SetAppArg("ChannelName", "sdk");
    EXPECT_EQ(App::GetAppArg("ChannelName"), "sdk");

    engine::DestroyImmediate(node);
    engine::Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    node = engine::GameObject::Create("App2");
    node->SetActive(false);
    launcher = node->AddComponent<Launcher>();
    defaults = node->AddComponent<PlatformSetting>();
    ios = node->AddComponent<PlatformSetting>();
    ios->overridden = true;
    ios->loadConcurrency = 4;
    launcher->defaultSetting = defaults;
    launcher->platformList = {int(engine::RuntimePlatform::IPhonePlayer)};
    launcher->settingList = {ios};
    node->SetActive(true);
    EXPECT_EQ(Launcher::Platform(), ios);  // overridden: replaces the defaults wholesale
    EXPECT_EQ(ios->PlatformName(), "iphoneplayer");
}

TEST_F(LauncherTest, SecondLauncherIsReportedAndOnlyTheRegisteredOneClearsTheRegistration) {
    MakeLauncher();
    Console::StartCapture();
    auto* other = engine::GameObject::Create("Other")->AddComponent<Launcher>();
    EXPECT_EQ(ConsoleMessages(), std::vector<std::string>{"Multiple instance of a singleton 'Launcher' component."});
    EXPECT_EQ(Launcher::Instance(), other);
    engine::DestroyImmediate(launcher);  // lost the registration: leaves it alone
    EXPECT_EQ(Launcher::Instance(), other);
    engine::DestroyImmediate(other);
    EXPECT_EQ(Launcher::Instance(), nullptr);
    EXPECT_EQ(Launcher::StaticType().base->name, "SingletonComponent_CoreFoundation_Launcher");
}

TEST_F(LauncherTest, EngineLogForwarding) {
    MakeLauncher();
    Console::StartCapture();
    Console::Warning("not forwarded");  // no listener yet: nothing is built
    std::vector<std::string> got;
    Launcher::LogCallBack() += [&](const std::string& s) { got.push_back(s); };
    Console::Warning("warn");
    Console::Log("plain");
    Console::Error("err");
    Console::Exception("boom", "at frame 1");
    Console::StopCapture();
    EXPECT_EQ(got, (std::vector<std::string>{"err\n", "boom\nat frame 1"}));
    engine::DestroyImmediate(node);
    Console::Error("after destroy");
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(LauncherTest, RenderPipelineInstalledWithTheConfiguredMode) {
    struct Asset : engine::Object {};
    Asset asset;
    std::vector<std::string> calls;
    services->renderPipeline.loadBuiltin = [&](std::string_view p) -> engine::Object* {
        calls.push_back("builtin " + std::string(p));
        return nullptr;
    };
    services->assets.load = [&](std::string_view p) -> engine::Object* {
        calls.push_back("assets " + std::string(p));
        return &asset;
    };
    services->renderPipeline.setMode = [&](engine::Object* a, int mode) {
        calls.push_back("mode " + std::to_string(mode));
    };
    services->renderPipeline.install = [&](engine::Object* a) { calls.push_back(a == &asset ? "installed" : "?"); };
    MakeLauncher();
    launcher->renderPipelineMode = 1;
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"builtin Shaders/Core/RenderPipelineCore",
                                               "assets Shaders/Core/RenderPipelineCore.asset", "mode 1", "installed"}));
}

TEST_F(LauncherTest, ScriptsSeeTheStaticEvents) {
    struct Fn : engine::Callable {
        std::vector<std::string> got;
        void Invoke(std::span<const engine::Variant> args, std::vector<engine::Variant>&) override {
            got.push_back(args[0].kind() == engine::VariantKind::String ? args[0].AsString() : "launcher");
        }
        bool Equals(const Callable& o) const override { return this == &o; }
    };
    auto fn = std::make_shared<Fn>();
    const auto& t = Launcher::StaticType();
    const engine::EventInfo* log = nullptr;
    for (auto& e : t.events)
        if (e.name == "LogCallBack") log = &e;
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isStatic);
    log->add(nullptr, fn);
    log->add(nullptr, fn);
    Launcher::LogCallBack().Invoke("x");
    log->remove(nullptr, fn);
    Launcher::LogCallBack().Invoke("y");
    EXPECT_EQ(fn->got, (std::vector<std::string>{"x", "x", "y"}));  // added twice, removed once
    log->remove(nullptr, fn);
    EXPECT_FALSE(Launcher::LogCallBack().HasHandlers());
}

TEST_F(LauncherTest, StartRefusesWithoutEveryServiceAndNullServicesLogOnce) {
    const struct {
        const char* name;
        void (*drop)(AppServices&);
    } cases[] = {
        {"asset manager", [](AppServices& s) { s.assets = nullptr; }},
        {"scene manager", [](AppServices& s) { s.scenes = nullptr; }},
        {"render pipeline", [](AppServices& s) { s.renderPipeline = nullptr; }},
        {"SDK bridge", [](AppServices& s) { s.sdk = nullptr; }},
        {"script collector", [](AppServices& s) { s.scriptCollector = nullptr; }},
        {"effects (frame step)", [](AppServices& s) { s.effectsFrame = nullptr; }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        engine::Console::StartCapture();
        Watch();
        AppServices s = AppServices::Current();
        c.drop(s);
        AppServices::Install(s);
        MakeLauncher();
        Frame();
        Frame();
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(app, nullptr) << "no application is made";
        size_t refused = 0;
        for (auto& e : engine::Console::Captured())
            refused +=
                e.message == std::string("Start-up refused: the required service \"") + c.name + "\" is not installed";
        EXPECT_EQ(refused, 1u) << c.name;
        engine::Console::StopCapture();
    }

    // The null services stand in for their subsystem: nothing happens, one line the first time.
    TearDown();
    SetUp();
    engine::Console::StartCapture();
    Log::SetLogLevel(Log::kInfo);
    NullRenderPipelineService pipeline;
    NullSdkService sdk;
    EXPECT_EQ(pipeline.LoadBuiltinAsset("Shaders/Core/RenderPipelineCore"), nullptr);
    pipeline.Install(nullptr);
    engine::Routine step = sdk.Initialize();
    EXPECT_FALSE(step.MoveNext());  // ends at once
    sdk.Shutdown();
    std::vector<std::string> notes;
    for (auto& e : engine::Console::Captured())
        if (e.message.rfind("[Services] ", 0) == 0) notes.push_back(e.message);
    EXPECT_EQ(notes,
              (std::vector<std::string>{"[Services] render pipeline is not built yet: LoadBuiltinAsset does nothing",
                                        "[Services] SDK bridge is not built yet: Initialize does nothing"}));
    engine::Console::StopCapture();
}
