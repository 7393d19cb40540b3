// The effect component's follow effects on a world object: the interval and a stall, the ground
// height shared by the records of one step, small moves ignored, and the look-at point's height.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "assets/AssetSpawner.h"
#include "avatar/effect/EffectComponent.h"
#include "avatar/effect/EffectController.h"
#include "avatar/pendant/PendantComponent.h"
#include "avatar/pendant/PendantController.h"
#include "engine/assets/SceneFile.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"
#include "support/FakeServices.h"
#include "support/NullWorldPeers.h"
#include "world/BaseObject.h"

namespace effect_component_test {

using namespace vantor;
using avatar::BodyPoint;
using avatar::EffectComponent;
using avatar::EffectController;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using GameWorld::BaseObject;

// Two points match when they lie less than 0.0001 units apart: float rounding passes, while a step
// of 0.02, the smallest one used below, still counts as a difference.
bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; }

// "Fx": the demo's looping pooled timeline.
class Plain : public assets::AssetLoader {
public:
    // Read once when the loader is constructed, so SetUp creates the scene first. Every load hands
    // out this same template, and the copies are made from it elsewhere.
    GameObject* fx = engine::SceneFile::ReadPrefab(Demo());
    static std::string Demo() {
        // The environment variable wins over the path compiled in, which lets the binary run
        // against a source tree in another place.
        const char* src = std::getenv("VANTOR_SOURCE_DIR");
        return std::string(src ? src : VANTOR_SOURCE_DIR) + "/content/demo/Assets/Prefabs/Effects/OwnerLoop.prefab";
    }
    // LoadImpl and LoadAsyncImpl ignore the name they get, so this check is what keeps the loader
    // to one asset.
    bool IsExist(const std::string& name, const engine::TypeInfo*) override { return name == "Fx"; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string&, const engine::TypeInfo*) override { return fx; }
    engine::Routine LoadAsyncImpl(assets::AssetHandle::Ptr context) override {
        // Waiting one frame makes the load truly asynchronous: a caller can't count on the
        // template in the frame of its request.
        co_await engine::Next();
        context->Complete({engine::Variant(static_cast<engine::Object*>(fx))});
    }
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    engine::Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

class Follows : public ::testing::Test {
protected:
    void SetUp() override {
        // Time moves only when Tick advances this clock, so intervals come out the same on a slow
        // machine.
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        engine::Application::SetPlaying(true);
        // Raised far above any step used here, so that the 1.2 s stall reaches the effects as one
        // whole delta.
        engine::Time::set_maximumDeltaTime(1000);
        services.effectsFrame.afterControllers = [] { EffectController::UpdateStatic(); };
        assets::AssetManager::SetLoader(std::make_shared<Plain>());
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        // The asset manager is pumped from the player's input hook, so loads advance only while
        // RunFrame is called.
        player->onInput = [] { assets::AssetManager::Update(); };
        avatar::PendantController::InitStatic();
        EffectController::Initialize();
        // Needs the loader set above. Four copies are more than the two effects a test here has in
        // use at once.
        EffectController::Spawner()->Add("Fx", 4);
        EffectController::Spawner()->Build();
        obj = BaseObject::New();
        obj->Initialize(0, 0, "npc", "hero", nullptr, nullptr);
        obj->SetActive(true);
        obj->AttachComponent(GameWorld::BaseComponent::Create<avatar::PendantComponent>(obj));
        fx = GameWorld::BaseComponent::Create<EffectComponent>(obj);
        obj->AttachComponent(fx);
        // A constant height makes the expected y easy to tell from the object's own 0, and the
        // counter shows how many lookups a step costs.
        EffectComponent::SetPickY([this](float, float, float) {
            ++picks;
            return 0.5f;
        });
        // Gives the pool time to load its template and build the copies before a test asks for
        // one.
        Tick(3);
    }
    void TearDown() override {
        player.reset();
        engine::RoutineScheduler::Main().StopEverything();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }
    void Tick(int n = 1, double dt = 0.1) {
        for (int i = 0; i < n; ++i) {
            // The clock goes first so that the whole step sees the new time. The object updates
            // last, so a data position set before Tick is already used by the follow effects in
            // that same Tick.
            clock->Advance(dt);
            player->RunFrame();
            CoreFoundation::VantorController::Update();
            obj->Update();
        }
    }
    int32_t Follow(Vector3 offset, float interval, bool ground) {
        // An interval of 0 lets the effect follow on each step; with ground set, its height comes
        // from the SetPickY function instead of the object.
        return fx->PlaceFollowEffect("Fx", BodyPoint::None, offset, {}, {1, 1, 1}, 1, interval, ground, false, ~0u);
    }

    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    vantor::testing::FakeAppServices services;
    vantor::testing::NullWorldPeers peers;
    std::unique_ptr<engine::Player> player;
    BaseObject* obj = nullptr;
    EffectComponent* fx = nullptr;
    int picks = 0;
};

TEST_F(Follows, AnIntervalLimitsMovesAndAStallWaitsForTheNextBoundary) {
    int32_t id = Follow({}, 0.5f, false);
    // The id is valid at once, but Get has a transform to return only after the pooled copy has
    // been handed out and placed.
    Tick(2);
    Transform* t = fx->Get(id);
    ASSERT_NE(t, nullptr);
    int moves = 0;
    Vector3 last = t->position();
    for (int i = 0; i < 20; ++i) {  // 2 s, moving every frame
        // Each step of 0.1 is well over the distance that is ignored as too small, so only the
        // interval can hold the effect back.
        obj->SetDataPosition(obj->DataPosition() + Vector3(0.1f, 0, 0));
        Tick();
        if (!Near(t->position(), last)) ++moves;
        last = t->position();
    }
    // 20 frames of 0.1 s make 2 s, which holds four boundaries of 0.5 s. Where the rhythm started,
    // and rounding in the summed time, may push one of them out of the window, hence 3 or 4.
    EXPECT_GE(moves, 3);
    EXPECT_LE(moves, 4);
    // A stall of 1.2 s: the next move waits for the next boundary of the rhythm after the stall.
    obj->SetDataPosition(obj->DataPosition() + Vector3(0.1f, 0, 0));
    Tick(1, 1.2);
    // More than two intervals have passed in this frame, yet the effect must not jump in it.
    EXPECT_TRUE(Near(t->position(), last));
    int frames = 0;
    // The limit of 10 frames ends the loop even if the effect never moves again; the check below
    // then fails instead of the test hanging.
    while (Near(t->position(), last) && frames < 10) {
        obj->SetDataPosition(obj->DataPosition() + Vector3(0.1f, 0, 0));
        Tick();
        ++frames;
    }
    EXPECT_GE(frames, 1);
    // One interval is five frames of 0.1 s, so the next boundary can't be further away than that.
    EXPECT_LE(frames, 5);
    // The move goes straight to where the object is now and doesn't replay the steps it missed.
    EXPECT_TRUE(Near(t->position(), obj->DataPosition()));
}

TEST_F(Follows, GroundFollowsShareOneHeightPerStepAndSmallMovesStay) {
    int32_t a = Follow({0, 0, 1}, 0, true);
    int32_t b = Follow({0, 0, -1}, 0, true);
    Tick(3);
    ASSERT_NE(fx->Get(a), nullptr);
    ASSERT_NE(fx->Get(b), nullptr);
    // Placement may have looked up heights too, so the count starts again right before the step
    // under test.
    picks = 0;
    obj->SetDataPosition({2, 0, 0});
    Tick();
    EXPECT_EQ(picks, 1);
    // The object's (2, 0, 0) plus the offset (0, 0, 1), with y replaced by the picked 0.5.
    EXPECT_TRUE(Near(fx->Get(a)->position(), {2, 0.5f, 1}));
    EXPECT_TRUE(Near(fx->Get(b)->position(), {2, 0.5f, -1}));
    obj->SetDataPosition({2.02f, 0, 0});  // under 3 cm
    Tick();
    EXPECT_TRUE(Near(fx->Get(a)->position(), {2, 0.5f, 1}));
    // The distance is now 0.1 from the x = 2 where the effect stayed, so it moves again and takes
    // the object's full position, including the 0.02 ignored before.
    obj->SetDataPosition({2.1f, 0, 0});
    Tick();
    EXPECT_TRUE(Near(fx->Get(a)->position(), {2.1f, 0.5f, 1}));
}

TEST_F(Follows, LookAtIgnoresTheHeightAndStoppingDropsTheRecord) {
    int32_t id = Follow({}, 0, false);
    Tick(2);
    fx->SetFollowEffectLookAt(id, {10, 5, 0});
    // Seen from the origin, the target (10, 5, 0) is flattened to (10, 0, 0), which gives (1, 0,
    // 0). With the height kept, forward would be about (0.89, 0.45, 0).
    EXPECT_TRUE(Near(fx->Get(id)->forward(), {1, 0, 0}));
    obj->ShowDebugLog = true;
    // An id without a record must not create one, so the list still holds just the first effect.
    fx->SetFollowEffectLookAt(999, {1, 0, 0});
    EXPECT_EQ(fx->FollowEffects().size(), 1u);
    // Taken before the stop because Get works by id. The node itself outlives the record: it is
    // switched off, not destroyed, so reading it afterwards is valid.
    Transform* t = fx->Get(id);
    EXPECT_TRUE(fx->StopEffect(id));
    EXPECT_TRUE(fx->FollowEffects().empty());
    EXPECT_FALSE(t->gameObject()->activeSelf());
}

}  // namespace effect_component_test
