// The pendant component on world objects with models loaded a frame after the request: copies
// that arrive late go back to the pool, and taken-off nodes go where their record says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBatcher.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "TemplateLoader.h"
#include "avatar/pendant/PendantComponent.h"
#include "avatar/pendant/PendantController.h"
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
#include "support/NullWorldPeers.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace pendant_component_test {

using namespace vantor;
using avatar::BodyPoint;
using avatar::PendantComponent;
using avatar::PendantStatus;
using engine::GameObject;
using engine::Transform;
using GameWorld::BaseObject;
using GameWorld::PooledAssets;

// Weapon templates by path, loaded a frame after the request.
class Weapons : public avatartest::TemplateLoader {
public:
    // The node is named after its path, so its copies are called "Weapons/sword(Clone)", the name
    // that the dismount test expects.
    void Add(const std::string& path) { templates[path] = GameObject::CreateDetached(path); }
};

class PendantObjects : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        engine::Application::SetPlaying(true);
        // Same reason as for the clock: steps must not be cut down by the engine's limit on a
        // frame's delta.
        engine::Time::set_maximumDeltaTime(1000);
        loader = std::make_shared<Weapons>();
        loader->Add("Weapons/sword");
        assets::AssetManager::SetLoader(loader);
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        // Loads make progress only inside RunFrame, so a request stays open until the next Tick.
        player->onInput = [] { assets::AssetManager::Update(); };
        avatar::PendantController::InitStatic();
        Tick();
    }
    void TearDown() override {
        // The callbacks are static and capture locals of the test by reference. Those locals are
        // gone by now, so both are dropped before the clean-up below can dismount anything.
        PendantComponent::SetMounted(nullptr);
        PendantComponent::SetDismounted(nullptr);
        player.reset();
        // This loader is shared by all world objects, so whatever a test left in it must not reach
        // the next one.
        BaseObject::assetLoader().Reset();
        engine::RoutineScheduler::Main().StopEverything();
        GameWorld::WorldPeers::Clear();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }
    void Tick() {
        clock->Advance(0.1);
        player->RunFrame();
        // Runs after the player's frame, so that the pool works on loads that ended in this same
        // step.
        PooledAssets::Update();
    }
    void Settle() {
        // Begin comes before the frames, and four of them cover the load, which ends a frame after
        // its request, and the delivery of the copy. Tests check parked counts only after this.
        BaseObject::assetLoader().Begin();
        for (int i = 0; i < 4; ++i) Tick();
    }
    // An object whose node has a right hand, its pendant component attached and mounting allowed.
    PendantComponent* Hero(BaseObject** out = nullptr) {
        BaseObject* o = BaseObject::New();
        o->Initialize(0, 0, "npc", "hero", nullptr, nullptr);
        // The bone is in place before the component is created, and its name is how
        // BodyPoint::RightHand finds it.
        GameObject::Create("Bip001 R Hand")->transform()->SetParent(o->GetTransform(), false);
        auto* p = GameWorld::BaseComponent::Create<PendantComponent>(o);
        o->AttachComponent(p);
        o->SetCanMountPendant(true);
        if (out) *out = o;
        return p;
    }
    // A copy from the asset pool, as the scripts' pool modules hand them out.
    GameObject* PooledSword() {
        GameObject* got = nullptr;
        // The callback writes to a local, so Settle has to run before the return. If no copy
        // arrives the result is null, which the caller must check.
        PooledAssets::Load("Weapons/sword", true, [&](GameObject* g) { got = g; });
        Settle();
        return got;
    }
    // Compares whole lines, including the level prefix such as "E:", so an expected text has to be
    // complete.
    int Logged(const std::string& line) const { return int(std::count(log->lines.begin(), log->lines.end(), line)); }

    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    vantor::testing::FakeAppServices services;
    vantor::testing::NullWorldPeers peers;
    std::shared_ptr<Weapons> loader;
    std::unique_ptr<engine::Player> player;
};

TEST_F(PendantObjects, ACopyArrivingAfterShutDownGoesBackToThePool) {
    // Taken off while loading: freed on arrival.
    PendantComponent* p = Hero();
    p->ChangePendant(BodyPoint::RightHand, "Weapons/sword", true, "Weapon", {}, 1);
    // No frame has run since the request, so the load is still open when the component shuts down.
    p->ShutDown();
    Settle();
    // The copy that nobody wants any more is parked in the pool, neither lost nor mounted.
    EXPECT_EQ(PooledAssets::ParkedCount("Weapons/sword"), 1);
    // Asked for after shut down: logged, and still not lost.
    PendantComponent* q = Hero();
    q->ShutDown();
    q->ChangePendant(BodyPoint::RightHand, "Weapons/sword", false, "Weapon", {}, 1);
    Settle();
    // The request still runs to its end; the missing service object is noticed and logged once,
    // when the copy arrives.
    EXPECT_EQ(Logged("E:serviceObject is null Weapons/sword"), 1);
    EXPECT_EQ(PooledAssets::ParkedCount("Weapons/sword"), 1);  // the same copy, out and back
    // The record is kept even so, but holds no node, so code that walks the pendants has to expect
    // null here.
    EXPECT_TRUE(q->Pendants().at(BodyPoint::RightHand).front()->PendantNode() == nullptr);
}

TEST_F(PendantObjects, ATakenOffNodeGoesToThePoolWithAutoFreeAndIsForgottenWhenDestroyed) {
    BaseObject* o = nullptr;
    PendantComponent* p = Hero(&o);
    std::vector<std::string> dismounted;
    // Adds the object and body point check to the name, so that one comparison below covers all
    // three arguments and the number of calls.
    PendantComponent::SetDismounted([&](BaseObject* obj, BodyPoint bp, Transform* t) {
        dismounted.push_back(t->gameObject()->name() + (obj == o && bp == BodyPoint::RightHand ? " ok" : " wrong"));
    });
    GameObject* sword = PooledSword();
    ASSERT_TRUE(sword);
    // The last argument asks for the node to be freed to the pool when it is taken off. It is true
    // for the sword and false for the second node.
    p->ChangeObjectPendant(BodyPoint::RightHand, sword, "Weapon", false, true);
    // A node that already exists is mounted within the call, with no Tick needed.
    EXPECT_EQ(sword->transform()->parent()->gameObject()->name(), "Bip001 R Hand");
    EXPECT_TRUE(sword->activeSelf());
    GameObject* gone = GameObject::Create("gone");
    p->ChangeObjectPendant(BodyPoint::RightHand, gone, "Glow", false, false);
    // Destroyed behind the component's back: its record is still there, but its node is dead when
    // the dismount below reaches it.
    engine::DestroyImmediate(gone);
    p->Dismount(BodyPoint::RightHand, "");
    // One entry only: the destroyed node is forgotten without a callback, which would otherwise be
    // handed a dead transform.
    EXPECT_EQ(dismounted, std::vector<std::string>{"Weapons/sword(Clone) ok"});
    EXPECT_EQ(PooledAssets::ParkedCount("Weapons/sword"), 1);
    EXPECT_TRUE(p->Pendants().at(BodyPoint::RightHand).empty());
    p->Update();
    EXPECT_TRUE(p->IsReady());  // nothing left to mount
}

TEST_F(PendantObjects, AMountedWorldObjectGoesBackToItsParentAndIsNeverPooled) {
    PendantComponent* p = Hero();
    BaseObject* pet = BaseObject::New();
    pet->Initialize(0, 0, "npc", "pet", nullptr, nullptr);
    Transform* home = GameObject::Create("home")->transform();
    // Parent and scale are set before mounting because these are the values that the dismount has
    // to bring back.
    pet->GetTransform()->SetParent(home, false);
    pet->GetTransform()->set_localScale({1.5f, 1.5f, 1.5f});
    int dismounted = 0;
    PendantComponent::SetDismounted([&](BaseObject*, BodyPoint, Transform*) { ++dismounted; });
    // A world object is mounted by its own transform and keeps its owner. Even with both flags
    // true, taking it off leads back to its parent and not to the pool.
    p->ChangeBaseObjectPendant(BodyPoint::RightHand, pet, "Pet", true, true);
    EXPECT_EQ(pet->GetTransform()->parent()->gameObject()->name(), "Bip001 R Hand");
    p->OnSkinTouched();  // a re-mount does not take the bone for its home
    p->Dismount(BodyPoint::RightHand, "Pet");
    EXPECT_EQ(pet->GetTransform()->parent(), home);
    // Mounting may change the local scale, so the value from before the mount is restored along
    // with the parent.
    EXPECT_FLOAT_EQ(pet->GetTransform()->localScale().y, 1.5f);
    // The dismount callback is for plain nodes; a world object comes off without it.
    EXPECT_EQ(dismounted, 0);
    EXPECT_TRUE(p->BaseObjectPendants().empty());
    // rfind with position 0 matches only at the start of a line, so this asks that no error was
    // logged during the whole test.
    EXPECT_TRUE(
        std::none_of(log->lines.begin(), log->lines.end(), [](const std::string& l) { return l.rfind("E:", 0) == 0; }));
}

}  // namespace pendant_component_test
