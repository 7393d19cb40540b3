/*
 * Checks when click effects are loaded, placed, played, restarted or dropped, using a fake asset
 * loader and a fake UI. The fixture queues each load request instead of answering it, so a test
 * decides through CompleteLoads when a prefab arrives. Touches are raised straight on the
 * InputHandler click events, with no recogniser frame in between. A test sets the paths on the
 * shared MouseClickEffect first and then calls Init, which requests the loads and hooks the
 * handlers.
 */
#include <gtest/gtest.h>

#include "app/input/InputHandler.h"
#include "app/input/MouseClickEffect.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "support/FakeGameAppServices.h"
#include "support/FakeServices.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::app::InputHandler;
using vantor::app::MouseClickEffect;

// A playable that counts what it is asked to do.
class ClickTestEffect : public Behaviour, public CoreFoundation::IPlayable {
    VANTOR_OBJECT(ClickTestEffect, Behaviour)
public:
    int plays = 0, stops = 0;
    // Only Play and Stop change this. Tick does nothing and finished is never raised here, so a
    // played effect counts as playing until it is stopped, which is what makes the second click of
    // a test a restart.
    bool playing = false;
    void SetCustomData(const Variant&) override {}
    Variant CustomData() const override { return {}; }
    void SetPlayMask(uint32_t) override {}
    uint32_t PlayMask() const override { return 0; }
    float Duration() const override { return 1; }
    void SetDuration(float) override {}
    float PlaybackTime() const override { return 0; }
    float PlaybackSpeed() const override { return 1; }
    void SetPlaybackSpeed(float) override {}
    CoreFoundation::LoopMode GetLoopMode() const override { return CoreFoundation::LoopMode::Once; }
    void SetLoopMode(CoreFoundation::LoopMode) override {}
    bool IsPlaying() const override { return playing; }
    bool IsPaused() const override { return false; }
    CoreFoundation::Event<IPlayable*>& Finished() override { return finished; }
    void Play() override {
        ++plays;
        playing = true;
    }
    void Pause() override {}
    void Resume() override {}
    void Skip() override {}
    void Goto(float) override {}
    void Stop() override {
        ++stops;
        playing = false;
    }
    void Tick(float) override {}
    CoreFoundation::Event<IPlayable*> finished;
};
VANTOR_DEFINE_TYPE(ClickTestEffect, "ClickTestEffect")
void ClickTestEffect::Bind(ClassBuilder<ClickTestEffect>&) {}

VANTOR_TEST_TYPES(ClickTestEffect);

namespace {

class ClickEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::UseManualClock();
        app::GameAppServices game;
        game.ui = &ui;
        app::GameAppServices::Install(game);
        // The playable sits on a child, not on the prefab's root, so an effect is found only if
        // the lookup goes below the root.
        prefab = GameObject::CreateDetached("ClickFx");
        GameObject* child = GameObject::CreateDetached("inner");
        child->transform()->SetParent(prefab->transform(), false);
        child->AddComponent<ClickTestEffect>();
        services.assets.loadAsync = [this](std::string_view p, std::function<void(Object*)> done) {
            // The path is copied because the string_view need not outlive this call, while the
            // queued answer runs later.
            std::string path(p);
            requested.push_back(path);
            // A path containing "missing" is answered with null, as a failed load; every other
            // path gets the same prefab.
            pending.push_back(
                [this, path, done] { done(path.find("missing") == std::string::npos ? prefab : nullptr); });
        };
    }
    void TearDown() override {
        // The installed services point at this fixture's ui, so they are cleared before the
        // fixture is destroyed.
        app::GameAppServices::Clear();
        Time::UseManualClock();
    }
    void CompleteLoads() {
        // The queue is moved out before it is run: a load requested from inside a callback then
        // lands in the emptied pending and waits for the next call, instead of growing the vector
        // being walked.
        auto p = std::move(pending);
        pending.clear();
        for (auto& f : p) f();
    }
    GameObject* prefab = nullptr;
    vantor::testing::FakeAppServices services;
    vantor::testing::FakeUI ui;
    std::vector<std::string> requested;
    std::vector<std::function<void()>> pending;
};

TEST_F(ClickEffectTest, WithoutPathsClicksChangeNothing) {
    auto& fx = MouseClickEffect::Instance();
    fx.Init();
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(InputHandler::UIClick().Count(), 1u);
    EXPECT_EQ(InputHandler::SceneClick().Count(), 1u);
    InputHandler::UIClick()(Vector2(5, 5));
    InputHandler::SceneClick()(Vector3(1, 2, 3));
    EXPECT_EQ(fx.ui(), nullptr);
    EXPECT_EQ(fx.sence(), nullptr);
    fx.Init();  // still one handler each
    EXPECT_EQ(InputHandler::UIClick().Count(), 1u);
}

TEST_F(ClickEffectTest, LoadedEffectsPlayWhereTouchedAndRestart) {
    auto& fx = MouseClickEffect::Instance();
    fx.uiEffectPath = "Effects/ui_click";
    fx.senceEffectPath = "Effects/ground_click";
    // The conversion returns depth 9 on purpose. A click at (300, 500) becomes (3, 5, 9), yet the
    // effect is expected at (3, 5, 0), so the depth must not be taken over.
    ui.screenToWorld = [](Vector2 p) { return Vector3(p.x / 100, p.y / 100, 9); };
    fx.Init();
    EXPECT_EQ(requested, (std::vector<std::string>{"Effects/ui_click", "Effects/ground_click"}));
    InputHandler::SceneClick()(Vector3(1, 2, 3));  // before the load completes: nothing
    CompleteLoads();
    ASSERT_TRUE(fx.ui() && fx.sence());
    // Both paths were answered with the same prefab, so different transforms mean that each effect
    // has its own copy.
    EXPECT_NE(fx.ui(), fx.sence());
    EXPECT_FALSE(fx.sence()->gameObject()->activeSelf());  // parked until the first touch

    InputHandler::SceneClick()(Vector3(1, 2, 3));
    auto* ground = dynamic_cast<ClickTestEffect*>(fx.senceEffect());
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(fx.sence()->position(), Vector3(1, 2, 3));
    EXPECT_TRUE(fx.sence()->gameObject()->activeSelf());
    EXPECT_EQ(ground->plays, 1);
    EXPECT_EQ(ground->stops, 0);
    InputHandler::SceneClick()(Vector3(4, 0, 4));  // still playing: restarts at the new point
    EXPECT_EQ(ground->stops, 1);
    EXPECT_EQ(ground->plays, 2);
    EXPECT_EQ(fx.sence()->position(), Vector3(4, 0, 4));

    InputHandler::UIClick()(Vector2(300, 500));
    EXPECT_EQ(fx.ui()->position(), Vector3(3, 5, 0));
    EXPECT_EQ(dynamic_cast<ClickTestEffect*>(fx.uiEffect())->plays, 1);
}

TEST_F(ClickEffectTest, FailedOrDestroyedEffectsLeaveHandlersInert) {
    auto& fx = MouseClickEffect::Instance();
    fx.senceEffectPath = "Effects/missing";
    fx.uiEffectPath = "Effects/ui_click";
    fx.Init();
    CompleteLoads();
    EXPECT_EQ(fx.sence(), nullptr);
    InputHandler::SceneClick()(Vector3(1, 2, 3));
    ASSERT_NE(fx.ui(), nullptr);
    // The object is destroyed from outside, without telling MouseClickEffect; uiEffect() must then
    // report null and not the old pointer.
    DestroyImmediate(fx.ui()->gameObject());
    EXPECT_EQ(fx.uiEffect(), nullptr);
    InputHandler::UIClick()(Vector2(1, 1));  // no use of the freed effect
}

}  // namespace
