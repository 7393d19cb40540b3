// Moves in the booted client: a script walks the local player over a Recast-built mesh through the
// real frame loop, hears the move callbacks, and the registry reports the way move to the scripts.
#include "ServicesFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/player/Player.h"
#include "support/NavGeometry.h"
#include "world/BaseObject.h"
#include "world/MovementComponent.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"

namespace servicestest {
namespace {

using engine::Vector3;

class MovesInTheClient : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        MountDemoWithMain(R"(
            heard = {}
            moves = {}
            ObjectInterface = {
                OnLocalCreatureMove = function(id, seq, kind, speed, begin, way)
                    moves[#moves + 1] = table.concat({id, seq, kind, speed, begin, #way}, ",")
                end,
                OnMoveStart = function(id) heard[#heard + 1] = "start" end,
                OnMoveComplete = function(id) heard[#heard + 1] = "complete" end,
            }
            booted = true)");
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
    }
    void TearDown() override {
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

TEST_F(MovesInTheClient, AScriptWalksTheLocalPlayerAndTheRegistryReportsTheWay) {
    std::vector<Vector3> v;
    std::vector<int> idx;
    testgeo::AddGrid(v, idx, -10, -10, 10, 10, 4, 4, [](float, float) { return 0.0f; });
    auto mesh = engine::NavMesh::Build(v, idx);
    engine::NavMesh::SetActive(mesh.get());

    auto& om = GameWorld::ObjectManager::Instance();
    // The registry takes the script functions when the game loop starts, which in this content
    // comes before the main script defines them: take them again.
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
        mc:EnableCallbackToLua(true)
        heard = {})");
    std::function<void(engine::Variant)> ready = [](engine::Variant) {};
    me->RegisterReadyCallBack(nullptr,
                              engine::VariantTraits<std::function<void(engine::Variant)>>::To(ready).AsFunction());
    om.Add(me);
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(me->IsObjectReady());

    EXPECT_EQ(Eval("r = mc:MoveToPos(true, Vector3.New(0, 0, -4), 0, 3, 4)"), "0");
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_EQ(
        Eval(
            "r = table.concat(heard, ',') .. '|' .. string.format('%.1f', mc.Position.z) .. '|' .. tostring(moves[1])"),
        "start,complete|-4.0|7,1,3,4,1,2");
}

}  // namespace
}  // namespace servicestest
