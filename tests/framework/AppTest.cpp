/*
 * Drives the application through the launcher and player of the fixture and checks the order in
 * which frame passes, shutdown steps and routines run. Service hooks, App events and the small
 * traced types below report through T, and the tests compare the collected Trace() with an exact
 * list. A test brings the launcher up first, with StartInitialized when it needs a finished
 * start-up, then installs its hooks and calls Frame, Quit or Shutdown. Hooks installed earlier
 * would add the entries of start-up to the list.
 */
#include "LauncherFixture.h"

#include "framework/timing/Atom.h"
#include "framework/handles/DefaultHandle.h"
#include "framework/application/VantorController.h"
#include "framework/boot/IAppSetup.h"
#include "support/TestTypes.h"

using namespace boottest;
using engine::Console;
using engine::Next;

namespace {

// Receives the shutdown messages broadcast to the root nodes.
class ShutdownReceiver : public engine::Behaviour {
    VANTOR_OBJECT(ShutdownReceiver, engine::Behaviour)
public:
    // The node name in front tells which root node got the message, and in which order.
    void OnWillDestroy() { T(gameObject()->name() + ".OnWillDestroy"); }
    void OnDidDestroy() { T(gameObject()->name() + ".OnDidDestroy"); }
};

// Writes "<name" when a sample begins and ">" when it ends, so the nesting of samples can be read
// from the trace like brackets.
struct ProfileTrace : IProfiler {
    void BeginSample(std::string_view n) override { T("<" + std::string(n)); }
    void BeginSample(std::string_view n, const engine::Object*) override { T("<" + std::string(n)); }
    void EndSample() override { T(">"); }
};

struct ShutdownParticipant : IAppSetup {
    Routine Prepare() override { co_return; }
    Routine Initialize() override { co_return; }
    void OnInitialized() override {}
    void OnShutdown() override { T("participant.OnShutdown"); }
};

}  // namespace

VANTOR_DEFINE_TYPE(ShutdownReceiver, "ShutdownReceiver")
void ShutdownReceiver::Bind(engine::ClassBuilder<ShutdownReceiver>& b) {
    // The two methods are not virtual and Behaviour does not know them; bound under these names,
    // they can be found by the broadcast.
    b.Method("OnWillDestroy", &ShutdownReceiver::OnWillDestroy).Method("OnDidDestroy", &ShutdownReceiver::OnDidDestroy);
}

VANTOR_TEST_TYPES(ShutdownReceiver);

class AppTest : public LauncherFixture {
protected:
    // A fatal assertion in here ends only this helper and not the calling test. Clearing the trace
    // last lets a test compare against an exact list without the entries of start-up.
    void StartInitialized() {
        MakeLauncher();
        ASSERT_GT(RunUntilSettled(), 0);
        Frame();  // the first frame with every pass
        Trace().clear();
    }
};

TEST_F(AppTest, FrameOrder) {
    StartInitialized();
    ProfileTrace sink;
    // The list holds a plain pointer to this local object, so it has to be cleared before the test
    // returns.
    Profiler::profilers().push_back(&sink);
    Profiler::SetEnable(true);
    // Traced for the value 25 alone, so "settings" in the list below also proves which number was
    // passed.
    services->assets.setLoadConcurrency = [](int c) {
        if (c == 25) T("settings");
    };
    services->assets.update = [] { T("asset manager"); };
    auto atom = std::make_shared<Atom>();
    atom->UpdateEvent += [](Atom*) { T("atom"); };
    AtomManager::Add(atom);
    services->effectsFrame.afterControllers = [] { T("after controllers"); };
    services->scenes.update = [] { T("scene manager"); };
    App::Updating() += [] { T("Updating"); };
    App::LateUpdating() += [] { T("LateUpdating"); };
    Frame();
    Profiler::SetEnable(false);
    Profiler::profilers().clear();
    // The fixed steps come first (their number depends on the frame time).
    ASSERT_EQ(Trace().front(), "OnFixedUpdate");
    // Erases them wherever they stand, so the exact comparison does not depend on how many steps
    // this frame needed. The check of the first entry is what fixes their place.
    std::erase(Trace(), "OnFixedUpdate");
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "settings", "<AssetManager.Update", "asset manager", ">", "<AtomManager.Update", "atom", ">",
                           "<InputManager.Update", ">", "<App.Update", "OnUpdate", "<VantorController.Update", ">",
                           "after controllers", ">", "Updating", "<SceneManager.Update", "scene manager", ">",
                           // late frame: the controllers' late pass after the application's hook
                           "OnLateUpdate", "<VantorController.LateUpdate", ">", "LateUpdating"}));
    // Takes the atom out of the shared list, so that later tests do not step it.
    AtomManager::Clear();
}

// One frame brings start-up only as far as OnPreparing, so Updating must stay silent, while a
// pause already reaches both the launcher hook and the App event.
TEST_F(AppTest, PassesWaitForInitialisationExceptPause) {
    MakeLauncher();
    App::Updating() += [] { T("Updating"); };
    App::AppPaused() += [](bool p) { T(p ? "AppPaused(1)" : "AppPaused(0)"); };
    Frame();
    player.SetPaused(true);
    EXPECT_FALSE(App::IsInitialized());
    EXPECT_EQ(Trace(), (std::vector<std::string>{"OnPreparing", "OnPause(1)", "AppPaused(1)"}));
}

TEST_F(AppTest, QuitGuardVetoesQuitting) {
    int quits = 0;
    // Puts a counter in place of the real quit, so the test process goes on and the calls can be
    // counted.
    CoreUtility::quitImpl() = [&] { ++quits; };
    EXPECT_TRUE(App::Quit());  // before start-up: nothing happens
    EXPECT_EQ(quits, 0);
    StartInitialized();
    App::QuitGuard() += [](Whether& w) { w.Succeed(); };  // mode And: stays true
    // With mode And a single failure decides, even though the first handler succeeded.
    App::QuitGuard() += [](Whether& w) { w.Failed(); };
    EXPECT_FALSE(App::Quit());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(app->hasShutdown());
    // The failing handler would veto each further attempt, so it has to go before quitting can
    // succeed.
    App::QuitGuard().Clear();
    App::QuitGuard() += [](Whether& w) { w.Succeed(); };
    EXPECT_TRUE(App::Quit());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(app->hasShutdown());
    EXPECT_TRUE(App::Quit());  // after shutdown: nothing more
    EXPECT_EQ(quits, 1);
}

TEST_F(AppTest, ShutdownRunsOnceInOrder) {
    StartInitialized();
    node->AddComponent<ShutdownReceiver>();
    engine::GameObject::Create("World")->AddComponent<ShutdownReceiver>();
    // Made inactive after the receiver is added. The expected list names only App and World, so an
    // inactive root gets neither message.
    engine::GameObject::Create("Hidden")->AddComponent<ShutdownReceiver>()->gameObject()->SetActive(false);
    launcher->platformSetting()->AppSetupList() = {std::make_shared<ShutdownParticipant>()};
    services->scenes.shutdown = [] { T("SceneManager.Shutdown"); };
    services->assets.shutdown = [] { T("AssetManager.Shutdown"); };
    services->sdk.shutdown = [] { T("SDKManager.Shutdown"); };
    // Coroutine lambdas take what they use as parameters (their captures die with the lambda).
    bool routineRan = false;
    App::StartCoroutine(std::function<Routine(bool*)>([](bool* ran) -> Routine {
                            co_await Next();
                            *ran = true;
                        }),
                        &routineRan);
    // Subscribes to Updating in the middle of the shutdown. The check of HasHandlers below proves
    // that even such a late handler is dropped.
    App::Shuttingdown() += [] {
        T("Shuttingdown");
        App::Updating() += [] { T("Updating (never)"); };
    };
    // The routine is parked at its first Next. Shutdown has to discard it there, which leaves a
    // count of 0 and routineRan still false.
    EXPECT_EQ(engine::RoutineScheduler::Main().Count(), 1u);
    app->Shutdown();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"App.OnWillDestroy", "World.OnWillDestroy",
                                                 "OnShutdown shuttingdown=1", "App.OnDidDestroy", "World.OnDidDestroy",
                                                 "Shuttingdown", "SceneManager.Shutdown", "AssetManager.Shutdown",
                                                 "participant.OnShutdown", "SDKManager.Shutdown"}));
    EXPECT_FALSE(app->isShuttingdown());
    EXPECT_FALSE(App::Updating().HasHandlers());
    EXPECT_EQ(engine::RoutineScheduler::Main().Count(), 0u);
    // The engine's end notification after an explicit quit: harmless.
    Trace().clear();
    player.Shutdown();
    EXPECT_TRUE(Trace().empty());
    EXPECT_FALSE(routineRan);
}

TEST_F(AppTest, EngineQuitShutsDownThroughTheLauncher) {
    StartInitialized();
    player.Shutdown();
    // Counted instead of comparing the whole trace: what matters is that the hook ran exactly
    // once.
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "OnShutdown shuttingdown=1"), 1);
}

TEST_F(AppTest, RoutineHost) {
    Console::StartCapture();
    // No launcher exists yet, so starting gives an empty handle, and starting and stopping log one
    // message each.
    EXPECT_FALSE(App::StartCoroutine([]() -> Routine { co_return; }));
    App::StopCoroutine({});
    auto logs = Console::StopCapture();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].message, "Launcher instance is null.");
    EXPECT_FALSE(App::StartCoroutine(std::function<Routine()>()));

    MakeLauncher();
    auto h = App::StartCoroutine([]() -> Routine {
        T("r1");
        co_await Next();
        T("r2");
        // Yielding Skipped ends the routine for good: the three frames below would otherwise be
        // enough to reach the next line.
        co_yield CoroutineState::Skipped;
        T("after skipped (never)");
    });
    EXPECT_TRUE(h);
    std::function<Routine(int)> withArg = [](int n) -> Routine {
        T("arg " + std::to_string(n));
        co_return;
    };
    App::StartCoroutine(withArg, 7);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "after skipped (never)"), 0);
    EXPECT_EQ(Trace()[0], "r1");
    EXPECT_EQ(Trace()[1], "arg 7");

    // A handle's routines stop when it is interrupted.
    auto handle = std::make_shared<DefaultHandle>();
    int steps = 0;
    // The body runs up to its first Next inside StartCoroutine, which makes steps 1, and the next
    // frame resumes it to 2. After Interrupt the two further frames add nothing, so 2 is the final
    // count.
    handle->Depend(App::StartCoroutine(std::function<Routine(int*)>([](int* n) -> Routine {
                                           for (;;) {
                                               ++*n;
                                               co_await Next();
                                           }
                                       }),
                                       &steps));
    Frame();
    handle->Interrupt(false);
    Frame();
    Frame();
    EXPECT_EQ(steps, 2);
}
