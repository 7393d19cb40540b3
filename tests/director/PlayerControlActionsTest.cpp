// The items that steer the player and switch nodes and engine settings, through the frame loop:
// stop, pause and jumps from inside a tick, active flags given back per target, hiding by keyword
// or by flag with its events, the engine's time scale, the random seed and the log.
#include <algorithm>

#include "ItemsFixture.h"

#include "director/items/HideGameObject.h"
#include "director/items/PlayerControlActions.h"
#include "engine/math/Random.h"

namespace directortest {
namespace {

// Counts whole lines that match exactly. The cast makes the result unsigned, like the literals it
// is compared with.
size_t Count(const Lines& lines, const std::string& line) {
    return size_t(std::count(lines.begin(), lines.end(), line));
}

// The label is both the node's name and the start of the lines the action records, so "late" is
// looked up as "late:Trigger".
std::string Trace(const std::string& label, float at) {
    return Item(label, "DirectorTraceAction", R"("label": ")" + label + R"(", "firetime": )" + std::to_string(at));
}

using ControlTest = ItemsFixture;

// Items at the same time run in track order within one tick. The jump to 1 passes 0.5, where
// "late" stands after the stop or the pause, so whether it triggers shows if the rest of the tick
// was dropped.
TEST_F(ControlTest, StopDropsTheRestOfItsTickAndRestoresWhilePauseLetsItRun) {
    {
        TimelineText t;
        t.globalItems = Item("a", "DirectorTraceClip", R"("label": "a", "firetime": 0, "duration": 2)") + "," +
                        Item("stop", "StopPlayer", R"("firetime": 0.5)") + "," + Trace("late", 0.5f);
        DirectorPlayer* p = Load(t);
        CountFinished(p);
        PlayTo(p, 1);
        Lines l = Take();
        EXPECT_FALSE(p->IsPlaying());
        EXPECT_EQ(finished, 1);
        // Clip "a" spans the whole timeline and is still inside when the stop comes, so it has to
        // be restored.
        EXPECT_EQ(Count(l, "a:Restoring"), 1u);
        EXPECT_EQ(Count(l, "late:Trigger"), 0u);
        // Switches this timeline off before Load puts the next one in root.
        root->SetActive(false);
    }
    {
        TimelineText t;
        t.globalItems = Item("pause", "PausePlayer", R"("firetime": 0.5)") + "," + Trace("late", 0.5f);
        DirectorPlayer* p = Load(t);
        PlayTo(p, 1);
        EXPECT_TRUE(p->IsPaused());
        EXPECT_EQ(Count(Take(), "late:Trigger"), 1u);
        Frame();
        Frame();
        // The paused tick still ran to its goal, so the time is 1 and not the 0.5 of the pause
        // item, and the two further frames leave it there.
        EXPECT_EQ(p->PlaybackTime(), 1.0f);
        p->Resume();
        Frame();
        EXPECT_GT(p->PlaybackTime(), 1.0f);
    }
}

// Each jump from 1 back to 0.25 passes the marker at 0.5 in reverse, and the next pass triggers it
// again. Three triggers therefore come with at least two reverses.
TEST_F(ControlTest, GotoJumpsOnlyAPlayingPlayerAndAJumpBackRepeatsTheSection) {
    TimelineText t;
    t.globalItems =
        Trace("m", 0.5f) + "," + Item("loop", "GotoTime", R"("firetime": 1, "playbackTime": {"value": 0.25})");
    DirectorPlayer* p = Load(t);
    p->Play();
    for (int i = 0; i < 24; ++i) Frame();
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_LE(p->PlaybackTime(), 1.25f);  // never reaches the end: 0.25 .. 1 over and over
    Lines l = Take();
    EXPECT_GE(Count(l, "m:Trigger"), 3u);
    EXPECT_GE(Count(l, "m:Reverse"), 2u);
    // Stopped so that it takes no part in the frames run for the second player.
    p->Stop();

    // Paused by the item before it in the same tick: the jump is ignored.
    TimelineText held;
    held.globalItems = Item("pause", "PausePlayer", R"("firetime": 1)") + "," +
                       Item("loop", "GotoTime", R"("firetime": 1, "playbackTime": {"value": 0})");
    DirectorPlayer* q = Load(held);
    // One jump passes time 1, where the pause stands before the jump item.
    PlayTo(q, 1.5f);
    ASSERT_TRUE(q->IsPaused());
    q->Resume();
    Frame();
    // Had the jump to 0 been taken, or kept until the resume, the time would now be close to 0.
    EXPECT_GT(q->PlaybackTime(), 1.5f);
}

// A starts active and B inactive, so giving both the same flag back would fail for one of them.
// The null third target has to be passed over without harm to the other two.
TEST_F(ControlTest, ConditionActiveGivesEachTargetItsOwnFlagBack) {
    TimelineText t;
    t.nodes = R"({"id": 40, "name": "A"}, {"id": 41, "name": "B", "active": false})";
    t.globalItems = Item(
        "cond", "ConditionActive",
        R"("firetime": 0.5, "condition": {"mode": "Never"}, "targets": [{"value": {"ref": 40}}, {"value": {"ref": 41}}, {"value": null}])");
    DirectorPlayer* p = Load(t);
    engine::GameObject *a = Node("A"), *b = Node("B");
    // The condition is never true, so both targets are switched off. For B that changes nothing.
    PlayTo(p, 1);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    // Passing 0.5 backwards undoes the action: A gets true back and B false.
    JumpTo(p, 0.25f);  // reversed
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());

    // Always true: B is switched on, and the player's stop puts both back.
    dynamic_cast<ConditionActive*>(Node("Global/Track/cond")->GetComponent<DirectorAction>())
        ->condition->set_Mode(CoreFoundation::NConditionMode::Always);
    // Passes 0.5 forwards again, now under the new condition.
    JumpTo(p, 1);
    EXPECT_TRUE(b->activeSelf());
    p->Stop();
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

// The empty agent leaves the actor track without a target, so SetActive must do nothing and log no
// error. SetGameObjectActive names its own node and works in both rounds.
TEST_F(ControlTest, SetActiveSwitchesTheActorOrNothingWithoutOne) {
    for (bool withTarget : {true, false}) {
        SCOPED_TRACE(withTarget);
        TimelineText t;
        if (!withTarget) t.actorAgent = "{}";
        t.actorItems = Item("off", "SetActive", R"("firetime": 0.5, "active": {"value": false})");
        t.nodes = R"({"id": 40, "name": "Other"})";
        // No "active" field is given, so the check on "Other" also pins its default, which is to
        // switch off.
        t.globalItems = Item("other", "SetGameObjectActive", R"("firetime": 0.5, "target": {"value": {"ref": 40}})");
        DirectorPlayer* p = Load(t);
        PlayTo(p, 1);
        EXPECT_EQ(Node("Actor")->activeSelf(), !withTarget);
        EXPECT_FALSE(Node("Other")->activeSelf());
        p->Stop();
        EXPECT_TRUE(Node("Actor")->activeSelf());
        EXPECT_TRUE(Node("Other")->activeSelf());
        EXPECT_EQ(Logged("E:"), 0u);
        root->SetActive(false);
    }
}

// Records the keyword switch of the one node it knows; none for other nodes.
struct KeywordFetchers : IMaterialFetchers {
    // Filled in after loading, because the node doesn't exist before.
    engine::GameObject* skinned = nullptr;
    std::vector<std::string> calls;
    std::function<void(int, float)> SetFloatFunc(Node) override { return {}; }
    std::function<void(int, engine::Color)> SetColorFunc(Node) override { return {}; }
    std::function<void(int, engine::Vector4)> SetVec4Func(Node) override { return {}; }
    std::function<void(int, engine::Object*)> SetTextureFunc(Node) override { return {}; }
    std::function<void(const std::string&, bool)> SetMacroFunc(Node n) override {
        // An empty function tells the clip that the node can't be hidden by keyword, and it then
        // uses the active flag instead.
        if (n != skinned) return {};
        return [this](const std::string& k, bool on) { calls.push_back(k + (on ? " on" : " off")); };
    }
    std::function<void(std::vector<director::BakedMesh>&)> SampleBakedMeshFunc(Node) override { return {}; }
    std::function<void(engine::Color)> TintColorFunc(Node) override { return {}; }
    std::function<void(engine::Color)> AddColorFunc(Node) override { return {}; }
};

// Puts two hide clips with the same span, 0.5 to 1, on one track. One target has a keyword switch
// and the other has none, so each test sees both ways of hiding side by side.
class HideTest : public ItemsFixture {
protected:
    void SetUp() override {
        ItemsFixture::SetUp();
        DirectorServices::Install({&nullServices.detach, &fetchers});
        // The callbacks belong to the class and not to one clip, so events collects the calls for
        // both targets in the order they come.
        HideGameObject::OnEnterCallback().Add([this](engine::GameObject* n) { events.push_back("hide " + n->name()); });
        HideGameObject::OnExitCallback().Add([this](engine::GameObject* n) { events.push_back("show " + n->name()); });
    }
    DirectorPlayer* LoadHide() {
        TimelineText t;
        t.nodes = R"({"id": 40, "name": "Plain"}, {"id": 41, "name": "Skinned"})";
        t.globalItems =
            Item("plain", "HideGameObject", R"("firetime": 0.5, "duration": 0.5, "target": {"value": {"ref": 40}})") +
            "," +
            Item("skinned", "HideGameObject", R"("firetime": 0.5, "duration": 0.5, "target": {"value": {"ref": 41}})");
        DirectorPlayer* p = Load(t);
        // Has to follow Load, which builds the node, and come before Play, when the clips ask for
        // their setters.
        fetchers.skinned = Node("Skinned");
        return p;
    }
    KeywordFetchers fetchers;
    Lines events;
};

// Walks through each way in and out of the span: forwards in and out, backwards in and out, then
// in again and stopped. Hiding must follow from the inside of the span, whichever side it was
// entered from.
TEST_F(HideTest, HidesByKeywordOrFlagOverTheSpanBothWaysAndStopShows) {
    DirectorPlayer* p = LoadHide();
    engine::GameObject *plain = Node("Plain"), *skinned = Node("Skinned");
    PlayTo(p, 0.75f);
    EXPECT_FALSE(plain->activeSelf());
    EXPECT_TRUE(skinned->activeSelf());  // hidden through its material, still active
    EXPECT_EQ(fetchers.calls, Lines{"HIDE_ON on"});
    EXPECT_EQ(events, (Lines{"hide Plain", "hide Skinned"}));

    JumpTo(p, 1.5f);
    EXPECT_TRUE(plain->activeSelf());
    EXPECT_EQ(fetchers.calls.back(), "HIDE_ON off");
    JumpTo(p, 0.75f);  // reverse enter hides
    EXPECT_FALSE(plain->activeSelf());
    EXPECT_EQ(fetchers.calls.back(), "HIDE_ON on");
    JumpTo(p, 0.25f);  // reverse exit shows
    EXPECT_TRUE(plain->activeSelf());
    EXPECT_EQ(fetchers.calls.back(), "HIDE_ON off");
    JumpTo(p, 0.75f);
    // Cleared so that only the events raised by Stop are compared.
    events.clear();
    p->Stop();
    EXPECT_TRUE(plain->activeSelf());
    EXPECT_EQ(fetchers.calls.back(), "HIDE_ON off");
    // Sorted, so the test doesn't depend on the order in which Stop reaches the clips.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Lines{"show Plain", "show Skinned"}));
    // The calls are on at 0.75, off at 1.5, on at 0.75, off at 0.25, on at 0.75 and off at the
    // stop.
    EXPECT_EQ(fetchers.calls.size(), 6u);  // one switch per hide and per show
}

TEST_F(HideTest, ATargetDestroyedMidSpanChangesNothingAndRaisesNoEvent) {
    DirectorPlayer* p = LoadHide();
    PlayTo(p, 0.75f);
    // Destroyed at once, while the clip is inside its span and still has to show the node at its
    // exit.
    engine::DestroyImmediate(Node("Plain"));
    events.clear();
    JumpTo(p, 1.5f);
    EXPECT_EQ(events, Lines{"show Skinned"});
    p->Stop();
    // The exit has already shown the skinned node, so Stop must not raise the event a second time.
    EXPECT_EQ(events, Lines{"show Skinned"});
}

TEST_F(ControlTest, TimeScaleCurveZeroFreezesScaledPlayersUntilExitOrStop) {
    // Below zero is written as zero: the engine would refuse the value mid-dispatch.
    for (const char* value : {"0", "-1"}) {
        SCOPED_TRACE(value);
        const std::string v = value;
        // Both keys have the same value and flat tangents, so the scale is constant over the clip.
        const std::string curve = R"("curve": {"keys": [[0, )" + v + ", 0, 0], [1, " + v + R"(, 0, 0]]})";
        TimelineText scaled;
        scaled.globalItems =
            Item("scale", "TimeScaleCurve", R"("firetime": 0.25, "duration": 0.5, "restore": true, )" + curve);
        DirectorPlayer* p = Load(scaled);
        PlayTo(p, 0.5f);
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        Frame();  // the time the entering tick computed, at the scale before
        // Taken after that one frame, since only from here on does the scale of zero hold the time
        // still.
        const float held = p->PlaybackTime();
        Frame();
        Frame();
        EXPECT_EQ(p->PlaybackTime(), held);
        // A scaled player frozen by its own clip can't reach the clip's end, so only Stop gives
        // the scale back.
        p->Stop();
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        root->SetActive(false);

        // An unscaled player runs on and gives the scale back when the clip exits.
        TimelineText unscaled = scaled;
        // This text goes in front of other fields, so it has to end with a comma.
        unscaled.playerFields = R"("scaleTime": false, )";
        DirectorPlayer* q = Load(unscaled);
        PlayTo(q, 0.5f);
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        // The clip ends at 0.75, which is 0.25 + 0.5. The unscaled player passes it in these
        // frames and so reaches the exit by itself.
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_GT(q->PlaybackTime(), 0.75f);
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        q->Stop();
        root->SetActive(false);
    }
    // Shows that -1 didn't reach the engine as a refused value in either kind of player.
    EXPECT_EQ(Logged("E:"), 0u);
    EXPECT_EQ(Logged("X:"), 0u);
}

TEST_F(ControlTest, RandomSeedSeedsWithTheRenderedFrameCount) {
    TimelineText t;
    t.globalItems = Item("seed", "RandomSeed", R"("firetime": 0.5)");
    DirectorPlayer* p = Load(t);
    p->Play();
    p->Goto(1);
    // Read before the frame, because this is the count the action sees while that frame dispatches
    // it.
    const int rendered = engine::Time::renderedFrameCount();
    Frame();
    // Declarators are evaluated from left to right, so a is the first number drawn and b the
    // second.
    const float a = engine::Random::value(), b = engine::Random::value();
    // Seeding again with the same count must repeat both draws, which shows the action used that
    // seed.
    engine::Random::InitState(rendered);
    EXPECT_EQ(engine::Random::value(), a);
    EXPECT_EQ(engine::Random::value(), b);
}

TEST_F(ControlTest, DebugLogWritesEachTypeAtItsLevel) {
    // The first letter is the level the line is logged at. Types 0 and 1 share the error level.
    const std::pair<int, const char*> cases[] = {
        {0, "E:zero"}, {1, "E:one"}, {2, "W:two"}, {3, "I:three"}, {4, "X:four"}};
    std::string items;
    const char* names[] = {"zero", "one", "two", "three", "four"};
    // The type is also the index into names, so both lists have to keep the same order.
    for (auto& [type, line] : cases)
        items += (items.empty() ? "" : ",") + Item(names[type], "DebugLog",
                                                   R"("firetime": 0.5, "type": )" + std::to_string(type) +
                                                       R"(, "message": {"value": ")" + names[type] + R"("})");
    // Type 9 matches none of the levels, so its message must not appear at all.
    items += "," + Item("odd", "DebugLog", R"("firetime": 0.5, "type": 9, "message": {"value": "odd"})");
    TimelineText t;
    t.globalItems = items;
    PlayTo(Load(t), 1);
    for (auto& [type, line] : cases) EXPECT_EQ(Logged(line), 1u) << line;
    EXPECT_EQ(Logged("odd"), 0u);
}

}  // namespace
}  // namespace directortest
