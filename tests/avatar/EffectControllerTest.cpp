// The effect controller through the frame loop: ids at once, instances from the shared pool or a
// load and a copy at one per frame, placed in the node's next pass, variables set before they
// exist, and every state an effect can be stopped (or shut down) in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "TemplateLoader.h"
#include "assets/AssetSpawner.h"
#include "avatar/effect/EffectController.h"
#include "avatar/pendant/PendantController.h"
#include "director/DirectorServices.h"
#include "director/EffectPlayer.h"
#include "engine/assets/SceneFile.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"
#include "support/FakeServices.h"
#include "variables/NamedVariable.h"

namespace effect_controller_test {

using namespace vantor;
using avatar::BodyPoint;
using avatar::EffectController;
using CoreFoundation::VantorController;
using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

constexpr const char* kBurst = "Effects/OwnerBurst";  // a pooled timeline, 0.5 s, with variables
constexpr const char* kLoop = "Effects/OwnerLoop";  // a looping timeline with variables
constexpr const char* kPlain = "Effects/Plain";  // a node without a player
// Has no entry in the loader's templates, so a request for it ends as a failed load.
constexpr const char* kMissing = "Effects/Missing";

bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; }
// q and -q describe the same rotation, so the sign of the dot product is dropped before it is
// compared with 1.
bool Near(Quaternion a, Quaternion b) { return std::abs(Quaternion::Dot(a, b)) > 1 - 1e-5f; }

// Effect templates by path, loaded a frame after the request.
class Templates : public avatartest::TemplateLoader {};

// The timeline's detach item, answered as the client does.
struct Detach final : director::IDetachService {
    void DetachBindNode(const engine::Variant& data) override {
        // The variant may hold something other than an object, and AsObjectOf is asked only when
        // it does. A behaviour without a controller is passed over as well.
        auto* b = data.kind() == engine::VariantKind::Object ? data.AsObjectOf<avatar::EffectBehaviour>() : nullptr;
        if (b && b->Controller()) b->Controller()->DetachBindNode(b);
    }
};

// One Played or Stoped call. The instance flag tells whether the call came with a transform, which
// separates effects stopped before they had a copy from those stopped after.
struct Event {
    int frame;
    int32_t id;
    bool instance;
};

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        engine::Application::SetPlaying(true);
        // Keeps long steps from being cut down, so the clock and the effects agree on how much
        // time has passed.
        engine::Time::set_maximumDeltaTime(1000);
        // This after-pass serves the creation queues. It is reached through
        // VantorController::Update, so a frame that runs the player alone leaves them untouched.
        services.effectsFrame.afterControllers = [] { EffectController::UpdateStatic(); };
        // Hands out the addresses of two fixture members, which is why TearDown clears the
        // services before the fixture is destroyed.
        director::DirectorServices::Install({&detach, &materials});
        loader = std::make_shared<Templates>();
        const char* src = std::getenv("VANTOR_SOURCE_DIR");
        std::string demo = std::string(src ? src : VANTOR_SOURCE_DIR) + "/content/demo/Assets/Prefabs/Effects/";
        loader->templates[kBurst] = engine::SceneFile::ReadPrefab(demo + "OwnerBurst.prefab");
        loader->templates[kLoop] = engine::SceneFile::ReadPrefab(demo + "OwnerLoop.prefab");
        // Built in memory and kept out of the scene, so that only its copies can be found there.
        loader->templates[kPlain] = GameObject::CreateDetached("Plain");
        assets::AssetManager::SetLoader(loader);
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        player->onInput = [] { assets::AssetManager::Update(); };
        avatar::PendantController::InitStatic();
        // The static set-up comes before any controller is attached, since the pool, ground and
        // effect roots belong to the class and not to one object.
        EffectController::Initialize();

        node = GameObject::Create("hero");
        // The bone names are what the body points are resolved by: Head must lead to this node and
        // RightHand to the next, as the placement tests check.
        head = Bone("Bip001 Head", node->transform(), {0, 1.7f, 0});
        hand = Bone("Bip001 R Hand", node->transform(), {0.4f, 1.1f, 0});
        VantorController::AttachController<avatar::PendantController>(node);
        fx = VantorController::AttachController<EffectController>(node);
        // Subscribed before the first Tick, so no event of a test can be missed.
        fx->Played += CoreFoundation::Delegate<void(int32_t, Transform*)>([this](int32_t id, Transform* t) {
            played.push_back({engine::Time::frameCount(), id, t != nullptr});
        });
        fx->Stoped += CoreFoundation::Delegate<void(int32_t, Transform*)>([this](int32_t id, Transform* t) {
            stopped.push_back({engine::Time::frameCount(), id, t != nullptr});
        });
        Tick();
    }
    void TearDown() override {
        player.reset();
        engine::RoutineScheduler::Main().StopEverything();
        // Must happen while the detach and material members still exist, because the services hold
        // their addresses.
        director::DirectorServices::Clear();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }
    static Transform* Bone(const char* name, Transform* parent, Vector3 at) {
        Transform* t = GameObject::Create(name)->transform();
        // With false the node keeps its local values under the new parent, and the line below then
        // sets the offset from the bone's parent.
        t->SetParent(parent, false);
        t->set_localPosition(at);
        return t;
    }
    void Tick(int n = 1, double dt = 0.1) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            // The player's frame drives loads and routines, then the controllers run their pass.
            // Tests that need finished loads but no creation call RunFrame by itself.
            player->RunFrame();
            VantorController::Update();
        }
    }
    // Pools `count` copies of a path and waits until they are built.
    void Pool(const char* path, int count) {
        EffectController::Spawner()->Add(path, count);
        EffectController::Spawner()->Build();
        Tick(3);
        // An ASSERT in a helper leaves only the helper; the test goes on, with the failure
        // recorded.
        ASSERT_NE(EffectController::Spawner()->GetPool(path), nullptr);
    }
    int UsedInPool(const char* path) {
        int n = 0;
        // Looks the pool up without a null check, so call it only for a path that Pool has set up.
        for (auto& item : EffectController::Spawner()->GetPool(path)->items()) n += item.used;
        return n;
    }
    int32_t Ground(const char* path, Vector3 at = {}) {
        // With BodyPoint::None the position is taken in world space and the copy goes under the
        // object's ground node. An empty path gives -1 instead of an id.
        return fx->Place(path, BodyPoint::None, at, Quaternion::identity(), {1, 1, 1}, 1, 0xFFFFFFFFu);
    }
    int Logged(const std::string& text) const {
        int n = 0;
        // Matches a part of the line, so a level prefix or other text around the message doesn't
        // matter.
        for (auto& l : log->lines) n += l.find(text) != std::string::npos;
        return n;
    }

    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    vantor::testing::FakeAppServices services;
    Detach detach;
    director::NullMaterialFetchers materials;
    std::shared_ptr<Templates> loader;
    std::unique_ptr<engine::Player> player;
    GameObject* node = nullptr;
    Transform* head = nullptr;
    Transform* hand = nullptr;
    std::shared_ptr<EffectController> fx;
    // Filled in call order, so tests can read the order of events from the index and compare
    // frames between neighbours.
    std::vector<Event> played, stopped;
};

TEST_F(Effects, LoadedEffectsAreCreatedOnePerFrameAndPlacedTheFrameAfter) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Ground(kPlain));
    // No frame has run yet: the ids are already given out while all five loads are still open.
    EXPECT_EQ(fx->LoadingCount(), 5u);
    // One frame for the loads, five for the creations at one per frame and one for the last
    // placement make seven; the eighth is slack.
    Tick(8);
    ASSERT_EQ(played.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // The queue is served in the order of the calls.
        EXPECT_EQ(played[i].id, ids[i]);
        if (i) {
            EXPECT_EQ(played[i].frame, played[i - 1].frame + 1) << "one creation per frame";
        }
    }
    EXPECT_EQ(fx->PlacedCount(), 5u);
    // The instance is a copy under the object's ground node, on the effect layer.
    Transform* t = fx->Get(ids[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parent(), fx->GetGroundParent());
    EXPECT_EQ(fx->GetGroundParent()->parent(), EffectController::GroundRoot());
    EXPECT_EQ(t->gameObject()->layer(), EffectController::EffectRoot()->gameObject()->layer());
    EXPECT_TRUE(t->gameObject()->activeSelf());
}

TEST_F(Effects, TurningQueuedSpawningOffRunsBothQueuesAtOnce) {
    Pool(kBurst, 3);
    for (int i = 0; i < 3; ++i) Ground(kPlain);
    for (int i = 0; i < 3; ++i) Ground(kBurst);
    // The loads end; nothing is created in a frame without the after-pass.
    clock->Advance(0.1);
    player->RunFrame();
    // Two frames of the player without the controllers' pass: long enough for the loads to end,
    // while the three loaded plays and the three pooled ones stay queued.
    player->RunFrame();
    EXPECT_EQ(fx->WaitingCount(), 0u);
    EffectController::SetEnabledAsyncSpawn(false);
    // The switch itself empties the queues, with no Tick between: 3 copies of the loaded template
    // and 3 from the pool now wait for placement.
    EXPECT_EQ(fx->WaitingCount(), 6u);
    EXPECT_EQ(UsedInPool(kBurst), 3);
    Tick();
    EXPECT_EQ(fx->PlacedCount(), 6u);
    // Off, a pooled play is served at once and a loaded one is created on arrival.
    Ground(kBurst);
    // Checked without a frame in between, so the copy must have been handed out inside the Place
    // call.
    EXPECT_EQ(fx->WaitingCount(), 1u);
    // The setting is static and would carry over into the next test if it stayed off.
    EffectController::SetEnabledAsyncSpawn(true);
}

TEST_F(Effects, PlacementsOnTheGroundAtABodyPointAndMounted) {
    // Moved away from the origin so that a ground position wrongly taken relative to the object
    // would show: (1, 0, 2) would become (4, 0, 2).
    node->transform()->set_position({3, 0, 0});
    int32_t ground = Ground(kPlain, {1, 0, 2});
    int32_t atHead = fx->Place(kPlain, BodyPoint::Head, {0, 1, 0}, Quaternion::Euler(0, 90, 0), {1, 1, 1}, 1, ~0u);
    int32_t mounted = fx->Mount(kPlain, BodyPoint::RightHand, {0, 0.2f, 0}, Quaternion::identity(), {2, 2, 2}, 1, ~0u);
    // Turned after the requests but before placement. The checks below use the bones as they stand
    // now, so the pose that counts is the one at placement, not the one at the call.
    node->transform()->set_rotation(Quaternion::Euler(0, 30, 0));
    Tick(6);
    ASSERT_EQ(fx->PlacedCount(), 3u);

    Transform* g = fx->Get(ground);
    EXPECT_TRUE(Near(g->position(), {1, 0, 2}));
    Transform* h = fx->Get(atHead);
    // The head sits on the turning axis, so this comes to (3, 2.7, 0): 1.7 for the bone and 1 for
    // the offset.
    EXPECT_TRUE(Near(h->position(), head->position() + Vector3(0, 1, 0)));
    // The bone's 30 degrees and the offset's 90 add up to 120 degrees about y.
    EXPECT_TRUE(Near(h->rotation(), head->rotation() * Quaternion::Euler(0, 90, 0)));
    Transform* m = fx->Get(mounted);
    EXPECT_EQ(m->parent(), hand);
    EXPECT_TRUE(Near(m->localPosition(), {0, 0.2f, 0}));
    EXPECT_TRUE(Near(m->localScale(), {2, 2, 2}));

    // The object moves: the ground effects stay, the mounted one follows the bone.
    Vector3 headWas = h->position();
    node->transform()->set_position({10, 0, 0});
    // No Tick follows the move, so the hierarchy alone decides: the first two hang under the
    // ground node, the mounted one under the hand.
    EXPECT_TRUE(Near(g->position(), {1, 0, 2}));
    EXPECT_TRUE(Near(h->position(), headWas));
    EXPECT_TRUE(Near(m->position(), hand->TransformPoint({0, 0.2f, 0})));
}

TEST_F(Effects, VariablesSetBeforePlacementAndTheOwner) {
    int32_t id = Ground(kBurst);  // not pooled: loaded and copied
    // Before placement there is no instance to look the name up in, so true means only that the id
    // is known and the value is kept for later.
    EXPECT_TRUE(fx->SetVariable(id, "power", engine::Variant(1.0)));
    EXPECT_TRUE(fx->SetVariable(id, "power", engine::Variant(2.0)));
    // Text is converted to the variable's own type, so "7" is read back as the integer 7.
    EXPECT_TRUE(fx->SetVariable(id, "count", engine::Variant(std::string("7"))));
    EXPECT_FALSE(fx->SetVariable(999, "power", engine::Variant(1.0)));
    Tick(4);
    ASSERT_NE(fx->Get(id), nullptr);
    // The backward walk: the value set first is applied last.
    EXPECT_FLOAT_EQ(float(fx->GetVariable(id, "power")->GetValue().AsNumber()), 1.0f);
    EXPECT_EQ(fx->GetVariable(id, "count")->GetValue().AsInt(), 7);
    // The test never sets this one; the controller fills it with the object's transform.
    EXPECT_EQ(fx->GetVariable(id, "owner")->GetValue().AsObject(), node->transform());
    // Placed: the last value wins; a variable the instance lacks is refused.
    EXPECT_TRUE(fx->SetVariable(id, "power", engine::Variant(3.0)));
    EXPECT_TRUE(fx->SetVariable(id, "power", engine::Variant(4.0)));
    EXPECT_FLOAT_EQ(float(fx->GetVariable(id, "power")->GetValue().AsNumber()), 4.0f);
    EXPECT_FALSE(fx->SetVariable(id, "nothing", engine::Variant(1.0)));
    // Text that can't be converted to a number throws, whereas an unknown id or name just returns
    // false.
    EXPECT_THROW(fx->SetVariable(id, "power", engine::Variant(std::string("lots"))), vantor::Error);
}

TEST_F(Effects, StoppingInEveryStateBeforePlacement) {
    Pool(kBurst, 2);
    int32_t loading = Ground(kPlain);
    int32_t queued = Ground(kBurst);  // spawn queued in the pool
    // A stored value must not get in the way of stopping an effect that has no instance yet.
    fx->SetVariable(loading, "power", engine::Variant(1.0));
    EXPECT_TRUE(fx->Stop(loading));
    EXPECT_TRUE(fx->Stop(queued));
    // The first stop released the id, so a second one finds nothing and raises no event.
    EXPECT_FALSE(fx->Stop(queued));
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_FALSE(stopped[0].instance);
    EXPECT_FALSE(stopped[1].instance);
    // The load ends later: the warning, but no second stop of the released id.
    int32_t next = Ground(kMissing);
    Tick(5);
    // The template exists, but its effect was stopped while loading, so the arrival is reported
    // the same way as a failed load.
    EXPECT_EQ(Logged("Failed to load effect asset: Effects/Plain"), 1);
    EXPECT_EQ(Logged("Failed to load effect asset: Effects/Missing"), 1);
    // Two from the explicit stops and one from the missing asset: a failed load ends its effect
    // with a stop event of its own.
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped[2].id, next);
    EXPECT_TRUE(played.empty());
    // The spawn that was still queued must not keep a copy marked as used after its effect is
    // gone.
    EXPECT_EQ(UsedInPool(kBurst), 0);

    // Waiting for placement: the pool copy goes back.
    int32_t waiting = Ground(kBurst);
    // One frame is enough for the pool to hand out the copy, but placing it is left to the node's
    // next pass.
    Tick();
    EXPECT_EQ(fx->WaitingCount(), 1u);
    EXPECT_TRUE(fx->Stop(waiting));
    EXPECT_TRUE(stopped.back().instance);
    Tick(2);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(UsedInPool(kBurst), 0);
    EXPECT_EQ(Ground(""), -1);
    EXPECT_EQ(Logged("You are trying to play a empty effect. it will be ignored."), 1);
}

TEST_F(Effects, APooledTimelineThatEndsIsStoppedAndStopAllLeavesLoadingEffects) {
    Pool(kBurst, 1);
    Pool(kLoop, 1);
    int32_t burst = Ground(kBurst);
    int32_t loop = Ground(kLoop);
    Tick(3);
    ASSERT_EQ(fx->PlacedCount(), 2u);
    Transform* t = fx->Get(burst);
    EXPECT_TRUE(t->gameObject()->activeSelf());
    // Eight frames are 0.8 s, past the end of the 0.5 s timeline; the looping one plays on, so a
    // single stop is expected.
    Tick(8);  // 0.5 s and more
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].id, burst);
    EXPECT_EQ(fx->Get(burst), nullptr);
    // The transform is still valid here because the pool took the copy back and switched it off
    // instead of destroying it.
    EXPECT_FALSE(t->gameObject()->activeSelf());
    // Between the copy and the pool root sits one more node, hence two steps up.
    EXPECT_EQ(t->parent()->parent(), EffectController::PoolRoot());
    EXPECT_EQ(UsedInPool(kBurst), 0);

    int32_t loading = Ground(kPlain);
    fx->StopAll();
    EXPECT_EQ(stopped.back().id, loop);
    EXPECT_EQ(fx->LoadingCount(), 1u);
    Tick(4);
    // StopAll left the load open, so its effect is still created and placed in the frames after
    // it.
    EXPECT_NE(fx->Get(loading), nullptr);
    EXPECT_EQ(UsedInPool(kLoop), 0);
}

TEST_F(Effects, ShutDownEndsEveryStateAndLateArrivalsGoBack) {
    Pool(kLoop, 4);
    Ground(kLoop);
    Tick(2);  // placed
    Ground(kLoop);
    Tick();  // waiting? served this frame, placed the next
    Ground(kLoop);  // queued in the pool
    Ground(kPlain);  // loading
    // A Ref turns null when its node is destroyed, which a plain pointer could not show at the
    // end.
    engine::Ref<Transform> ground(fx->GetGroundParent());
    fx->Shutdown();
    EXPECT_EQ(fx->PlacedCount() + fx->WaitingCount() + fx->LoadingCount(), 0u);
    // One event for each of the four plays, whichever state it was in.
    EXPECT_EQ(stopped.size(), 4u);
    // Lets the queued spawn and the open load arrive after the controller has shut down. Neither
    // may leave a used pool copy or a loaded copy in the scene.
    Tick(5);
    EXPECT_EQ(UsedInPool(kLoop), 0);
    EXPECT_FALSE(ground.get());
    EXPECT_EQ(GameObject::Find("Plain(Clone)"), nullptr);
}

TEST_F(Effects, ADestroyedPooledCopyLeavesItsPoolAndADetachedEffectStaysPlaced) {
    Pool(kLoop, 2);
    int32_t id = fx->Mount(kLoop, BodyPoint::RightHand, {}, Quaternion::identity(), {1, 1, 1}, 1, ~0u);
    Tick(3);
    Transform* t = fx->Get(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parent(), hand);
    int removed = -1;
    fx->RemoveFollowEffect = [&](int32_t r) { removed = r; };
    // Detaching changes the parent and tells the follow callback the id, but the effect keeps its
    // id and its transform and still counts as placed.
    fx->DetachBindNode(t->gameObject()->GetComponent<avatar::EffectBehaviour>());
    EXPECT_EQ(t->parent(), fx->GetGroundParent());
    EXPECT_EQ(removed, id);
    EXPECT_EQ(fx->Get(id), t);

    // The node goes at once, so the stop event comes within this call. From here on t must not be
    // used.
    engine::DestroyImmediate(t->gameObject());
    EXPECT_EQ(stopped.back().id, id);
    // Down from 2: a destroyed copy leaves the pool for good, otherwise a later play could be
    // given a dead node.
    EXPECT_EQ(EffectController::Spawner()->GetPool(kLoop)->Capacity(), 1);
    // The pool hands out only its live copy.
    int32_t a = Ground(kLoop);
    Tick(3);
    ASSERT_NE(fx->Get(a), nullptr);
    EXPECT_TRUE(engine::ObjectRef(fx->Get(a)));
}

TEST_F(Effects, TheTimelinesDetachItemMovesABoundEffectToTheGround) {
    Pool(kBurst, 1);
    Transform* bind = Bone("bind", node->transform(), {0, 2, 0});
    // Given a transform instead of a body point, Place parents the copy to that node, so until it
    // is detached it moves with it.
    int32_t id = fx->Place(kBurst, bind, {0, 0.5f, 0}, Quaternion::identity(), {1, 1, 1}, 1, ~0u);
    Tick(2);
    Transform* t = fx->Get(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parent(), bind);
    EXPECT_TRUE(Near(t->localPosition(), {0, 0.5f, 0}));
    // Bind height 2 plus offset 0.5 gives (0, 2.5, 0) in world space, which the change of parent
    // has to preserve.
    Vector3 was = t->position();
    // 0.4 s is chosen to pass the detach item and still stay short of the timeline's end at 0.5 s,
    // where the effect would be stopped and Get would return null.
    Tick(4);  // the detach item fires at 0.3 s
    EXPECT_EQ(fx->Get(id), t);
    EXPECT_EQ(t->parent(), fx->GetGroundParent());
    EXPECT_TRUE(Near(t->position(), was));
}

}  // namespace effect_controller_test
