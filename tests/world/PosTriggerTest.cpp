/*
 * Lets scripts add position triggers and walks the local player through them, comparing the
 * callbacks as joined text. The registry installs PosChangeFunc when it admits the local player,
 * and from then on each SetDataPosition is judged as a step from the old point to the new one. The
 * result of a walk therefore depends on where the previous one ended.
 */
#include "WorldFixture.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"

namespace worldtest {
namespace {

class ReadyMover : public TestComponent, public IMovementHooks {
public:
    // Ready at once, so the player is admitted complete in the first update.
    explicit ReadyMover(BaseObject* o) : TestComponent(o, ComponentType::MOVEMENT) { isReady = true; }
    void SetOnWayMove(OnWayMoveHandler) override {}
};

// Scripts add triggers; the local player, made ready by the registry, walks through them.
class Triggers : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        StartLua();
        // Log writes name, inside and guid. Triggers that pass no inside value leave it empty, as
        // in "a::9"; in-out triggers give "io:true:9".
        app::Lua::Execute(R"(
            calls = {}
            function Log(params, id, guid, inside)
                calls[#calls + 1] = params.name .. ":" .. (inside == nil and "" or tostring(inside)) .. ":" .. guid
            end)");
        auto& om = ObjectManager::Instance();
        om.Init();
        om.LocalPlayerID = 9;
        me = om.Create(9, "player");
        me->Initialize(9, 0, "player", "me", nullptr, nullptr);
        me->AttachComponent(BaseComponent::Create<ReadyMover>(me));
        me->RegisterReadyCallBack(nullptr, Callback([] {}));
        om.Add(me);
        om.Update(0.05f);
        // Checked here because without this hook every walk would report nothing.
        ASSERT_TRUE(me->PosChangeFunc);
    }
    void TearDown() override { WorldFixture::TearDown(); }
    // Walks the player through ground points (x, z) and returns the calls made, then clears them.
    std::string Walk(std::initializer_list<std::pair<float, float>> points) {
        for (auto [x, z] : points) me->SetDataPosition({x, 0, z});
        // Reads and empties the list in one script run, so calls of one walk never show in the
        // next.
        return Eval("r = table.concat(calls, ' ') calls = {}");
    }
    BaseObject* me = nullptr;
};

// A step fires when the new point is in or on the circle and the old one was not strictly inside.
// With the last argument true, a step from inside to inside fires as well.
TEST_F(Triggers, CirclesFireOnEntryAndOnBeginPosWhenAsked) {
    Walk({{10, 0}});
    int a = std::stoi(Eval("r = PosTriggerMgr.AddCircleTrigger(Log, {name = 'a'}, Vector2.New(0, 0), 5, false)"));
    EXPECT_GE(a, 2);
    EXPECT_EQ(Walk({{4, 0}}), "a::9");
    EXPECT_EQ(Walk({{3, 0}}), "");
    EXPECT_EQ(Walk({{10, 0}, {5, 0}}), "a::9");  // exactly on the circle counts as in
    EXPECT_EQ(Walk({{4, 0}}), "a::9");  // ... but not as strictly inside for the old point
    app::Lua::Execute("PosTriggerMgr.ClearTrigger()");
    int b = std::stoi(Eval("r = PosTriggerMgr.AddCircleTrigger(Log, {name = 'b'}, Vector2.New(0, 0), 5, true)"));
    // Clearing does not restart the ids.
    EXPECT_EQ(b, a + 1);
    // The player stood at x = 4, so the steps 4 to 3 and 3 to 2 both begin inside.
    EXPECT_EQ(Walk({{3, 0}, {2, 0}}), "b::9 b::9");
}

TEST_F(Triggers, InOutCirclesReportCrossingsAndTheFirstInsidePosition) {
    Walk({{1, 1}});
    app::Lua::Execute("PosTriggerMgr.AddInOutCircleTrigger(Log, {name = 'io'}, Vector2.New(0, 0), 5)");
    EXPECT_EQ(Walk({{1, 2}, {2, 2}}), "io:true:9");  // first change inside, once
    // Leaving to 9 reports false, 9 to 8 stays outside and is silent, and 8 to 1 reports true.
    EXPECT_EQ(Walk({{9, 0}, {8, 0}, {1, 0}}), "io:false:9 io:true:9");
    // With unlimited count it does not stop later triggers.
    app::Lua::Execute("PosTriggerMgr.AddCircleTrigger(Log, {name = 'c'}, Vector2.New(0, 0), 5, false)");
    EXPECT_EQ(Walk({{9, 0}, {0, 0}}), "io:false:9 io:true:9 c::9");
}

TEST_F(Triggers, OnlyTheFirstMatchFiresAndSpentTriggersLeave) {
    Walk({{-10, 0}});
    int a = std::stoi(Eval("r = PosTriggerMgr.AddRectTrigger(Log, {name = 'a'}, Vector2.New(0, 0), 2)"));
    app::Lua::Execute(
        "PosTriggerMgr.AddRectTrigger(Log, {name = 'b'}, Vector2.New(-1, -1), Vector2.New(1, -1), "
        "Vector2.New(1, 1), Vector2.New(-1, 1))");
    // The second rectangle covers this point too, but the first one added matches and ends the
    // search.
    EXPECT_EQ(Walk({{0, 0}}), "a::9");  // walking in
    EXPECT_EQ(Walk({{0.5f, 0.5f}}), "");  // wholly inside
    EXPECT_EQ(Walk({{0.5f, 0.5f}}), "a::9");  // standing inside
    EXPECT_EQ(Walk({{10, 0}}), "a::9");  // walking out
    app::Lua::Execute("PosTriggerMgr.SetTriggerTimes(" + std::to_string(a) + ", 1)");
    EXPECT_EQ(Walk({{0, 0}}), "a::9");
    EXPECT_EQ(PosTriggerMgr::Count(), 1u);  // removed in the same evaluation
    // With the first trigger spent and gone, the second gets its turn.
    EXPECT_EQ(Walk({{10, 0}}), "b::9");
    // Ids are consecutive, so a + 1 is the second rectangle; removing an unknown id does nothing.
    app::Lua::Execute("PosTriggerMgr.RemoveTrigger(" + std::to_string(a + 1) + ") PosTriggerMgr.RemoveTrigger(12345)");
    EXPECT_EQ(Walk({{0, 0}}), "");
    EXPECT_EQ(PosTriggerMgr::Count(), 0u);
}

TEST_F(Triggers, ClearFromACallbackRaisingCallbacksAndSwitchingOff) {
    Walk({{10, 0}});
    app::Lua::Execute(R"(
        PosTriggerMgr.AddCircleTrigger(function(p, id) Log(p, id, 0) PosTriggerMgr.ClearTrigger() end, {name = 'x'}, Vector2.New(0, 0), 5, true)
        PosTriggerMgr.AddCircleTrigger(Log, {name = 'y'}, Vector2.New(0, 0), 5, true))");
    // The second circle matches as well, but the first callback cleared the list, so it must not
    // be called.
    EXPECT_EQ(Walk({{0, 0}}), "x::0");
    EXPECT_EQ(PosTriggerMgr::Count(), 0u);

    app::Lua::Execute(
        "PosTriggerMgr.AddCircleTrigger(function() error('bad trigger') end, {}, Vector2.New(0, 0), 5, true)");
    Walk({{1, 0}});
    size_t first = Logged("bad trigger");
    EXPECT_GE(first, 1u);
    // The processing mark has to be dropped even when a callback raises, or later moves would not
    // be evaluated.
    EXPECT_FALSE(PosTriggerMgr::IsProcessing());
    Walk({{2, 0}});
    EXPECT_GT(Logged("bad trigger"), first);  // later moves are still evaluated

    app::Lua::Execute(R"(
        PosTriggerMgr.ClearTrigger()
        PosTriggerMgr.AddCircleTrigger(Log, {name = 'z'}, Vector2.New(0, 0), 5, true)
        PosTriggerMgr.IsEnable = false)");
    // The position still changes while triggers are off, so the player ends at 300 and the next
    // step enters from outside.
    EXPECT_EQ(Walk({{0, 0}, {300, 0}}), "");
    app::Lua::Execute("PosTriggerMgr.IsEnable = true");
    EXPECT_EQ(Walk({{0, 0}}), "z::9");
}

}  // namespace
}  // namespace worldtest
