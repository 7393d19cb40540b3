/*
 * Drives a Player one frame at a time on a manual clock and compares the order of what happened
 * with an expected string. The probe behaviour, the routines and the player's hooks all append
 * words to one shared Trace, and Joined gives it back as the space-separated text the tests
 * compare. Tests clear the trace after their setup, so that an expectation covers just the frame
 * it follows. Async scene loads, unloads and the callbacks before animation are checked through
 * the same trace.
 */
#include "SceneTestSupport.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Input.h"
#include "engine/player/Player.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/FramePoints.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
using scenetest::Joined;
using scenetest::Trace;

namespace {

class FrameProbe : public Behaviour {
    VANTOR_OBJECT(FrameProbe, Behaviour)
public:
    // Set by a test between two frames; the next Update then destroys the probe's own object.
    bool destroySelfInUpdate = false;

protected:
    void Log(const char* s) { Trace().push_back(s); }
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void FixedUpdate() override { Log("Fixed"); }
    void Update() override {
        Log("Update");
        if (destroySelfInUpdate) Destroy(gameObject());
    }
    void LateUpdate() override { Log("Late"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnApplicationPause(bool p) override { Log(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Log("Quit"); }
};

// Each word marks the point where the routine resumes: r0 inside StartCoroutine itself, r1 after
// the Update of the next frame, r-eof after render, and r2 after the Update of the frame that
// follows.
Routine Steps() {
    Trace().push_back("r0");
    co_await Next();
    Trace().push_back("r1");
    co_await WaitForEndOfFrame();
    Trace().push_back("r-eof");
    co_await Next();
    Trace().push_back("r2");
}

// The operation is taken by value, so the coroutine's own copy of the pointer keeps it alive while
// the routine is suspended.
Routine AwaitOp(std::shared_ptr<AsyncOperation> op) {
    co_await op;
    Trace().push_back("loaded");
}

class PlayerFrame : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        clock = Time::UseManualClock();
        // The limit must not be below the 0.5 s the tests advance by, or the frame's delta would
        // be cut. With a fixed step of 0.25, such a frame holds 0.5 / 0.25 = 2 fixed steps.
        Time::set_maximumDeltaTime(1.0f);
        Time::set_fixedDeltaTime(0.25f);
        player.onInput = [] { Trace().push_back("input"); };
        player.onAnimation = [] { Trace().push_back("anim"); };
        player.onRender = [] { Trace().push_back("render"); };
    }
    void TearDown() override {
        // Routines stop first, while the scene objects that started them still exist.
        RoutineScheduler::Main().StopEverything();
        SceneFixture::TearDown();
        Time::UseManualClock();
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
};

// Samples the key once in each of two frames. GetKeyDown holds just for the frame in which the
// press arrives, so the position of "space" tells which frame received it.
Routine WatchKey() {
    for (int i = 0; i < 2; ++i) {
        co_await Next();
        Trace().push_back(Input::GetKeyDown(KeyCode::Space) ? "space" : "-");
    }
};

}  // namespace

VANTOR_DEFINE_TYPE(FrameProbe, "FrameProbe")
void FrameProbe::Bind(ClassBuilder<FrameProbe>&) {}

VANTOR_TEST_TYPES(FrameProbe);

TEST_F(PlayerFrame, RunsTheStepsInOrder) {
    auto* p = GameObject::Create("g")->AddComponent<FrameProbe>();
    p->StartCoroutine(Steps());
    EXPECT_EQ(Joined(), "Awake OnEnable r0");
    Trace().clear();

    clock->Advance(0.5);
    player.RunFrame();  // not started yet: no fixed steps for it
    EXPECT_EQ(Joined(), "input Start Update r1 anim Late render r-eof");
    Trace().clear();

    p->destroySelfInUpdate = true;
    // The probe has started by now, so this half second gives it two fixed steps.
    clock->Advance(0.5);
    player.RunFrame();
    // Destroy waits for the end of the frame: the routine still runs this frame.
    EXPECT_EQ(Joined(), "input Fixed Fixed Update r2 anim Late render OnDisable OnDestroy");
    EXPECT_EQ(Time::frameCount(), 2);
    EXPECT_EQ(player.framesRun(), 2);
    Trace().clear();
    clock->Advance(0.5);
    player.RunFrame();
    // The probe was destroyed at the end of the last frame and the routine had ended at r2, so
    // just the hooks write.
    EXPECT_EQ(Joined(), "input anim render");
}

TEST_F(PlayerFrame, InjectedInputIsAppliedBeforeTheFrameRuns) {
    auto* p = GameObject::Create("g")->AddComponent<FrameProbe>();
    p->StartCoroutine(WatchKey());
    // With 1 as the frame number the press belongs to the second RunFrame: the first writes "-",
    // the second "space".
    Input::InjectFrame(1, {InputEvent::KeyEvent(KeyCode::Space, true)});
    Trace().clear();
    player.onAnimation = player.onRender = nullptr;
    player.onInput = nullptr;
    player.RunFrame();
    player.RunFrame();
    EXPECT_EQ(Joined(), "Start Update - Late Update space Late");
}

TEST_F(PlayerFrame, PauseAndShutdown) {
    GameObject::Create("g")->AddComponent<FrameProbe>();
    Trace().clear();
    player.SetPaused(true);
    // Repeating the current state must not raise a second Pause.
    player.SetPaused(true);
    player.SetPaused(false);
    player.Shutdown();
    EXPECT_EQ(Joined(), "Pause Resume Quit OnDisable OnDestroy");
    EXPECT_EQ(SceneManager::sceneCount(), 0);
}

TEST_F(PlayerFrame, AsyncSceneLoadAndUnloadFinishInTheFrame) {
    SceneManager::SetSceneSource([](std::string_view name) {
        if (name == "bad") throw FormatError("bad.scene.json:3: broken");
        SceneContent c;
        c.name = std::string(name);
        // A detached object belongs to no scene, so its probe wakes up only when the load is
        // activated.
        GameObject* g = GameObject::CreateDetached("from-" + c.name);
        g->AddComponent<FrameProbe>();
        c.roots.push_back(g);
        return c;
    });
    SceneManager::GetActiveScene();
    auto op = SceneManager::LoadSceneAsync("level", LoadSceneMode::Additive);
    // With activation held back the frame reads the scene but stops at 0.9, and neither the scene
    // nor its objects can be found.
    op->allowSceneActivation = false;
    auto* holder = GameObject::Create("holder")->AddComponent<FrameProbe>();
    holder->StartCoroutine(AwaitOp(op));
    Trace().clear();
    player.RunFrame();
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);  // read, waiting for activation
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::GetSceneByName("level"), nullptr);
    EXPECT_EQ(GameObject::Find("from-level"), nullptr);
    op->allowSceneActivation = true;
    Trace().clear();
    player.RunFrame();
    EXPECT_TRUE(op->isDone());
    // The loaded probe wakes after the holder's Update, and the waiting routine resumes in the
    // same frame. The single Late is the holder's, as the new probe has not started.
    EXPECT_EQ(Joined(), "input Update Awake OnEnable loaded anim Late render");
    Scene* level = SceneManager::GetSceneByName("level");
    ASSERT_TRUE(level);
    EXPECT_NE(SceneManager::GetActiveScene(), level);  // additive keeps the active scene
    EXPECT_TRUE(GameObject::Find("from-level"));

    // The Ref turns false once the scene is destroyed, so it can be tested when the raw pointer
    // may no longer be used.
    Ref<Scene> rl(level);
    auto un = SceneManager::UnloadSceneAsync(level);
    ASSERT_TRUE(un);
    EXPECT_TRUE(rl);  // still there until the next frame
    Trace().clear();
    player.RunFrame();
    EXPECT_TRUE(un->isDone());
    EXPECT_FALSE(rl);
    // Start and one of the Updates come from the loaded probe, which still gets its Update before
    // the unload destroys it.
    EXPECT_EQ(Joined(), "input Start Update Update OnDisable OnDestroy anim Late render");

    // A failing read completes the operation without a scene and changes nothing.
    auto badOp = SceneManager::LoadSceneAsync("bad");
    Console::SetEcho(false);
    player.RunFrame();
    EXPECT_TRUE(badOp->isDone());
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(SceneManager::UnloadSceneAsync(SceneManager::GetActiveScene()), nullptr);  // the last one
    Console::SetEcho(true);
}

// The callbacks before animation run in the order added, after routines and before the animation
// hook; removing and adding from inside a run touch only later runs, and a throwing callback is
// logged without stopping the others.
TEST_F(PlayerFrame, CallbacksBeforeAnimationRunInOrderAtTheStartOfStepFive) {
    FrameCallbackList& list = FramePoints::BeforeAnimation();
    auto* p = GameObject::Create("g")->AddComponent<FrameProbe>();
    p->StartCoroutine(Steps());
    // Both handles are declared ahead because the second callback captures them by reference; when
    // it runs, the assignment from Add has already filled in its own handle.
    int second = 0;
    int late = 0;
    list.Add([] { Trace().push_back("first"); });
    second = list.Add([&] {
        Trace().push_back("second");
        list.Remove(second);
        late = list.Add([] { Trace().push_back("added"); });
    });
    list.Add([] { throw std::runtime_error("broken"); });
    list.Add([] { Trace().push_back("last"); });
    Trace().clear();
    Console::SetEcho(false);
    std::string logged;
    int listener = Console::AddListener([&](std::string_view m, std::string_view, LogType) { logged += m; });
    player.RunFrame();
    Console::RemoveListener(listener);
    EXPECT_EQ(Joined(), "input Start Update r1 first second last anim Late render r-eof");
    EXPECT_NE(logged.find("broken"), std::string::npos) << logged;
    Trace().clear();
    // The clock stands still in this test, so the started probe gets no Fixed here.
    player.RunFrame();
    EXPECT_EQ(Joined(), "input Update r2 first last added anim Late render");
    Console::SetEcho(true);
    // Five callbacks were added and one removed itself, which leaves 4, the throwing one included.
    EXPECT_EQ(list.size(), 4u);
    list.Remove(late);
    EXPECT_EQ(list.size(), 3u);
    list.Clear();
    EXPECT_EQ(list.size(), 0u);
}
