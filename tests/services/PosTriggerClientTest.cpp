// Position triggers in the booted client: the registry installs the trigger hook on the local
// player, and a script walk over a mesh through the real frame loop fires a circle trigger.
#include "ServicesFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/player/Player.h"
#include "support/NavGeometry.h"
#include "world/BaseObject.h"
#include "world/MovementComponent.h"
#include "world/ObjectManager.h"
#include "world/PosTriggerMgr.h"
#include "world/WorldServices.h"

namespace servicestest {
namespace {

class TriggersInTheClient : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        GameWorld::PosTriggerMgr::ResetForTests();
        MountDemoWithMain("booted = true");
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
        // Stand-in for the scene module, which hands scripts the trigger list.
        app::Lua::lua()->BeginModule("");
        app::Lua::lua()->BeginClass(GameWorld::PosTriggerMgr::StaticType(), nullptr, "PosTriggerMgr");
        app::Lua::lua()->EndClass();
        app::Lua::lua()->EndModule();
    }
    void TearDown() override {
        GameWorld::PosTriggerMgr::ResetForTests();
        engine::NavMesh::SetActive(nullptr);
        GameWorld::MovementComponent::ResetScriptFunctionsForTests();
        if (player) player->Shutdown();
        player.reset();
        GameWorld::WorldServices::ResetForTests();
        ServicesFixture::TearDown();
    }
    void Frame(double dt = 0.02) {
        player->RunFrame();
        clock->Advance(dt);
    }
    std::unique_ptr<engine::Player> player;
};

TEST_F(TriggersInTheClient, WalkingIntoACircleCallsTheScriptOnce) {
    std::vector<engine::Vector3> v;
    std::vector<int> idx;
    testgeo::AddGrid(v, idx, -10, -10, 10, 10, 4, 4, [](float, float) { return 0.0f; });
    auto mesh = engine::NavMesh::Build(v, idx);
    engine::NavMesh::SetActive(mesh.get());

    auto& om = GameWorld::ObjectManager::Instance();
    om.Init();
    om.LocalPlayerID = 7;
    GameWorld::BaseObject* me = om.Create(7, "player");
    me->Initialize(7, 0, "player", "me", nullptr, nullptr);
    me->SetIsBlongToLocalPlayer(true);
    me->IsObjectScriptReady = true;
    app::Lua::lua()->GetTable("_G")->RawSet("me", engine::Variant(static_cast<const engine::Object*>(me)));
    Eval(R"(
        mc = MovementComponent.New(me)
        me:AttachComponent(mc)
        mc:StopMove(true)
        fired = {}
        PosTriggerMgr.AddCircleTrigger(function(p, id, guid) fired[#fired + 1] = p.name .. ":" .. guid end,
                                       {name = "gate"}, Vector2.New(0, -3), 1, false))");
    std::function<void(engine::Variant)> ready = [](engine::Variant) {};
    me->RegisterReadyCallBack(nullptr,
                              engine::VariantTraits<std::function<void(engine::Variant)>>::To(ready).AsFunction());
    om.Add(me);
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(me->IsObjectReady());

    Eval("mc:MoveToPos(true, Vector3.New(0, 0, -5), 0, 3, 4)");
    for (int i = 0; i < 150; ++i) Frame();
    EXPECT_EQ(Eval("r = table.concat(fired, ',') .. '|' .. string.format('%.1f', mc.Position.z)"), "gate:7|-5.0");
}

}  // namespace
}  // namespace servicestest
