// Moves in the booted client: a script walks the local player over a Recast-built mesh through the
// real frame loop, hears the move callbacks, and the registry reports the way move to the scripts.
#include "LocalPlayerClient.h"

namespace servicestest {
namespace {

class MovesInTheClient : public LocalPlayerInTheClient {
protected:
    void SetUp() override {
        LocalPlayerInTheClient::SetUp();
        Boot(R"(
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
    }
};

TEST_F(MovesInTheClient, AScriptWalksTheLocalPlayerAndTheRegistryReportsTheWay) {
    GameWorld::BaseObject* me = AddLocalPlayer(R"(
        mc = MovementComponent.New(me)
        me:AttachComponent(mc)
        mc:StopMove(true)
        mc:EnableCallbackToLua(true)
        heard = {})");
    ASSERT_TRUE(me && me->IsObjectReady());

    EXPECT_EQ(Eval("r = mc:MoveToPos(true, Vector3.New(0, 0, -4), 0, 3, 4)"), "0");
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_EQ(
        Eval(
            "r = table.concat(heard, ',') .. '|' .. string.format('%.1f', mc.Position.z) .. '|' .. tostring(moves[1])"),
        "start,complete|-4.0|7,1,3,4,1,2");
}

}  // namespace
}  // namespace servicestest
