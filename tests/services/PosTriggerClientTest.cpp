// Position triggers in the booted client: the registry installs the trigger hook on the local
// player, and a script walk over a mesh through the real frame loop fires a circle trigger.
#include "LocalPlayerClient.h"
#include "world/PosTriggerMgr.h"

namespace servicestest {
namespace {

class TriggersInTheClient : public LocalPlayerInTheClient {
protected:
    void SetUp() override {
        LocalPlayerInTheClient::SetUp();
        Boot("booted = true");
    }
    void TearDown() override { LocalPlayerInTheClient::TearDown(); }
};

TEST_F(TriggersInTheClient, WalkingIntoACircleCallsTheScriptOnce) {
    GameWorld::BaseObject* me = AddLocalPlayer(R"(
        mc = MovementComponent.New(me)
        me:AttachComponent(mc)
        mc:StopMove(true)
        fired = {}
        Scene.AddCircleTrigger(function(p, id, guid) fired[#fired + 1] = p.name .. ":" .. guid end,
                               {name = "gate"}, Vector2.New(0, -3), 1, false))");
    ASSERT_TRUE(me && me->IsObjectReady());

    Eval("mc:MoveToPos(true, Vector3.New(0, 0, -5), 0, 3, 4)");
    for (int i = 0; i < 150; ++i) Frame();
    EXPECT_EQ(Eval("r = table.concat(fired, ',') .. '|' .. string.format('%.1f', mc.Position.z)"), "gate:7|-5.0");
}

}  // namespace
}  // namespace servicestest
