// The animation tracks on an actor "Actor" (children Hips/Head and Arm): the track's weight and
// its default clip's state, clips on layers of their own with mixing transforms and clean-up,
// property curves; the state-machine track's bake and scrubbing, and the parameter actions'
// values, restores and bounded stacks.
#include "ItemsFixture.h"

#include "director/items/AnimationTracks.h"
#include "director/items/StatixTracks.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/core/Object.h"

namespace directortest {
namespace {

using engine::AnimationClip;
using engine::AnimationCurve;
using engine::Animator;

// Describes one prefab: a player on the root, an actor group "Actors" aimed at node 30, and node
// 30 itself, "Actor". Tests rely on these ids and names, for example a mixing transform given as
// ref 32 is Hips.
struct AnimTimeline {
    // Pasted as raw JSON into the group's children array, so it is either empty or a
    // comma-separated list of objects such as Track() returns.
    std::string tracks;  // child nodes of the actor group
    float duration = 2;
    bool withAnimation = true;
    // The comma after the Animation component belongs to the optional piece, so with withAnimation
    // false the component array holds just the Animator and stays valid JSON.
    std::string Text() const {
        return R"({"format": "vantor-prefab", "version": 1, "name": "Anim", "objects": [
  {"id": 1, "name": "Anim", "components": [{"id": 2, "type": "DirectorPlayer", "fields": {"autoPlay": false,
     "stopMethod": "Nothing", "duration": )" +
               std::to_string(duration) + R"(}}], "children": [
    {"id": 10, "name": "Actors", "components": [{"type": "DirectorActorGroup", "fields": {"targetAgent":
       {"uObject": {"ref": 30}}}}], "children": [)" +
               tracks + R"(]},
    {"id": 30, "name": "Actor", "components": [)" +
               (withAnimation ? R"({"type": "Animation", "fields": {"playAutomatically": false}}, )" : "") +
               R"({"type": "Animator"}], "children": [
      {"id": 32, "name": "Hips", "children": [{"id": 34, "name": "Head"}]}, {"id": 36, "name": "Arm"}]}]}]})";
    }
};

// Each track's node is named "Track", which is why the tests find items under "Actors/Track/". The
// fields come without their outer braces, and an empty string gives an empty object.
std::string Track(const std::string& type, const std::string& fields, const std::string& items) {
    return R"({"name": "Track", "components": [{"type": ")" + type + R"(", "fields": {)" + fields +
           R"(}}], "children": [)" + items + "]}";
}

// A legacy clip holding `value` on the given channels for two seconds.
std::unique_ptr<AnimationClip> Hold(const std::string& name, std::vector<std::pair<std::string, std::string>> channels,
                                    float value) {
    // The caller owns the clip. Tests pass it on as a raw pointer, so the returned owner must be
    // kept for as long as the timeline uses it.
    auto c = std::make_unique<AnimationClip>();
    c->set_name(name);
    c->length = 2;
    // Both keys carry the same value, so a sampled bone shows the blend weight directly: a value
    // of 3 at weight 0.5 over a rest of 0 reads 1.5, whatever the time.
    for (auto& [path, prop] : channels) c->SetCurve(path, "", prop, AnimationCurve::Constant(0, 2, value));
    return c;
}

// Holds the pose tests' shared steps: load a timeline, move it with At, then read the bones or the
// Animation component on the actor.
class AnimationTracksTest : public ItemsFixture {
protected:
    // Overwrites root and actor, so a test that loads twice must save what it still needs from the
    // first load. One frame runs before the player is handed back, and playback is left to the
    // test because autoPlay is false.
    DirectorPlayer* LoadAnim(const AnimTimeline& t) {
        root = Place(t.Text());
        actor = Node("Actor");
        Frame(0);
        return root->GetComponent<DirectorPlayer>();
    }
    // Goto moves the timeline, and the frame after it lets the engine's own per-frame work run, so
    // bones and states are current when the test reads them.
    void At(DirectorPlayer* p, float t) {
        p->Goto(t);
        Frame(0);
    }
    float Y(const std::string& path) { return Node("Actor/" + path)->transform()->localPosition().y; }
    engine::Animation* Anim() { return actor->GetComponent<engine::Animation>(); }
    engine::GameObject* actor = nullptr;
};

TEST_F(AnimationTracksTest, TrackWeightFadesByTheFormulaAndDrivesTheDefaultClip) {
    struct Case {
        // A fade-in scales by time / in and a fade-out by the time left / out, both up to
        // maxWeight. On this 2 s timeline, in = 0.5 at 0.25 s gives 0.5, and out = 0.5 at 1.75 s
        // gives (2 − 1.75) / 0.5 = 0.5. A length of 0 means no fade, not a division.
        float in, out, max, time, weight;
    } cases[] = {
        {0, 0, 0.7f, 0, 0.7f},     {0, 0, 0.7f, 2, 0.7f},  // no fades: full strength throughout
        {0.5f, 0, 1, 0.25f, 0.5f}, {0, 0.5f, 1, 1.75f, 0.5f}, {0.5f, 0.5f, 2, 1, 2}, {0.5f, 0.5f, 1, 0.6f, 1},
    };
    DirectorPlayer* p = LoadAnim({Track("AnimationTrack", "", "")});
    auto* track = Node("Actors/Track")->GetComponent<AnimationTrack>();
    for (const Case& c : cases) {
        track->blendInTime = c.in;
        track->blendOutTime = c.out;
        track->maxWeight = c.max;
        EXPECT_NEAR(track->GetWeight(c.time), c.weight, 1e-5f) << c.in << " " << c.out << " at " << c.time;
    }
    // With these values the weight at 0.25 s is 0.25 / 0.5 × 1 = 0.5; the fade-out does not begin
    // until 1 s.
    track->blendInTime = 0.5f;
    track->blendOutTime = track->maxWeight = 1;
    auto idle = Hold("idle", {{"Hips", "localPosition.z"}}, 3);
    // The track itself names no clip: it plays the one set as the Animation component's default.
    Anim()->set_clip(idle.get());
    p->Play();
    At(p, 0.25f);
    ASSERT_TRUE(track->state);
    EXPECT_EQ(track->state->layer, 0);  // the track's sibling index
    EXPECT_NEAR(track->state->weight, 0.5f, 1e-5f);
    EXPECT_NEAR(track->state->time, 0.25f, 1e-5f);
    EXPECT_EQ(track->state->wrapMode, engine::WrapMode::Loop);
    EXPECT_NEAR(Node("Actor/Hips")->transform()->localPosition().z, 1.5f, 1e-4f);  // half way from rest
    // This copy keeps the state reachable after Stop, when the track has dropped its own pointer,
    // so the test can see that it was disabled as well.
    auto state = track->state;
    p->Stop();
    EXPECT_FALSE(track->state);
    EXPECT_FALSE(state->enabled);
}

// Both items span 0.5 to 1.5 s and write the same channel, so the value of Hips tells which one
// wins. Clip A is unknown to the component while B is added beforehand, which separates what an
// item must remove from what it must leave.
TEST_F(AnimationTracksTest, PlayAnimationLayersTheItemsAndCleansUpWhatItAdded) {
    const std::string items = Item("a", "PlayAnimation", R"("firetime": 0.5, "duration": 1)") + ", " +
                              Item("b", "PlayAnimation", R"("firetime": 0.5, "duration": 1, "offset": 0.25)");
    DirectorPlayer* p = LoadAnim({Track("AnimationTrack", "", items)});
    auto a = Hold("A", {{"Hips", "localPosition.y"}}, 1), b = Hold("B", {{"Hips", "localPosition.y"}}, 2);
    auto* first = Node("Actors/Track/a")->GetComponent<PlayAnimation>();
    auto* second = Node("Actors/Track/b")->GetComponent<PlayAnimation>();
    first->clipAsset = a.get();
    second->clipAsset = b.get();
    Anim()->AddClip(b.get(), "B");  // already on the component: used, and left there
    p->Play();
    At(p, 1.0f);
    ASSERT_TRUE(first->stateCahce && second->stateCahce);
    // Each item has a layer of its own, in sibling order, far above the layer 0 that the track's
    // default clip uses.
    EXPECT_EQ(first->stateCahce->layer, 100);
    EXPECT_EQ(second->stateCahce->layer, 101);
    // The state's time is the time since firetime plus the offset: 1.0 − 0.5 + 0.25 = 0.75.
    EXPECT_NEAR(second->stateCahce->time, 0.75f, 1e-5f);
    EXPECT_EQ(second->stateCahce.get(), Anim()->GetState("B"));
    EXPECT_FLOAT_EQ(Y("Hips"), 2);  // the later sibling overrides at equal weight
    // Marks a clip that this item added to the component; cleaning up depends on it, so B, which
    // was there first, stays.
    EXPECT_TRUE(first->isInList);
    EXPECT_FALSE(second->isInList);
    At(p, 1.8f);
    // Leaving the span forwards at 1.5 s only disables the state. The item keeps it, and removal
    // waits for a reverse exit or a stop.
    EXPECT_FALSE(first->stateCahce->enabled);
    // Back before the span: the reverse exit removes only what the item added.
    At(p, 0.2f);
    EXPECT_FALSE(Anim()->HasClip("A"));
    EXPECT_FALSE(first->stateCahce);
    EXPECT_TRUE(Anim()->HasClip("B"));
    // Entering again after the clean-up must add clip A once more, and Stop must then remove it
    // without any reverse exit.
    At(p, 1.0f);
    EXPECT_TRUE(Anim()->HasClip("A"));
    p->Stop();
    EXPECT_FALSE(Anim()->HasClip("A"));
    EXPECT_TRUE(Anim()->HasClip("B"));
}

// Ref 32 is Hips. The clip drives Hips, its child Head and the separate Arm, all to 4, so an Arm
// still at its rest height of 0 shows that the limit follows the hierarchy and not the clip's
// curves.
TEST_F(AnimationTracksTest, AMixingTransformLimitsTheClipToThatBonesSubtree) {
    DirectorPlayer* p = LoadAnim(
        {Track("AnimationTrack", R"("mixTransform": {"ref": 32})", Item("a", "PlayAnimation", R"("duration": 2)"))});
    auto a = Hold("A", {{"Hips", "localPosition.y"}, {"Hips/Head", "localPosition.y"}, {"Arm", "localPosition.y"}}, 4);
    auto* item = Node("Actors/Track/a")->GetComponent<PlayAnimation>();
    item->clipAsset = a.get();
    p->Play();
    At(p, 1.0f);
    EXPECT_FLOAT_EQ(Y("Hips"), 4);
    EXPECT_FLOAT_EQ(Y("Hips/Head"), 4);
    EXPECT_FLOAT_EQ(Y("Arm"), 0);
    p->Stop();
    EXPECT_FALSE(Anim()->HasClip("A"));
}

// The clip is built from the item's curve data. Of the three curves, one names an unknown type and
// one an unknown property; each is logged and left out, and the remaining curve still works.
TEST_F(AnimationTracksTest, PropertyAnimationWritesItsCurvesIntoItsClipAndAddsTheComponent) {
    const std::string curves = R"("curveDatas": [
        {"relativePath": "Hips", "type": "", "propertyName": "localPosition.y", "curve": {"keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}},
        {"relativePath": "Hips", "type": "NoSuchType", "propertyName": "x", "curve": {"keys": [[0, 1, 0, 0]]}},
        {"relativePath": "Arm", "type": "Transform", "propertyName": "localPosition.q", "curve": {"keys": [[0, 1, 0, 0]]}}])";
    AnimTimeline t{
        Track("AnimationTrack", "", Item("p", "PropertyAnimation", R"("firetime": 0.5, "duration": 1, )" + curves))};
    // Without an Animation component on the actor, the item has to add one, and marks it dontSave
    // like its generated clip.
    t.withAnimation = false;
    DirectorPlayer* p = LoadAnim(t);
    EXPECT_EQ(Logged("skipped"), 2u);
    auto* item = Node("Actors/Track/p")->GetComponent<PropertyAnimation>();
    ASSERT_TRUE(item->clip);
    EXPECT_EQ(item->clip->curves.size(), 1u);
    EXPECT_TRUE(item->clip->dontSave);
    p->Play();
    At(p, 1.0f);
    ASSERT_TRUE(Anim());
    EXPECT_TRUE(Anim()->dontSave);
    // The curve rises by 2 per second from the firetime: (1.0 − 0.5) × 2 = 1.
    EXPECT_NEAR(Y("Hips"), 1, 1e-4f);
    EXPECT_TRUE(item->state->enabled);
    At(p, 1.8f);
    EXPECT_FALSE(item->state->enabled);
    // Unlike PlayAnimation, a reverse exit here keeps the state and only disables it, so reading
    // it is still valid.
    At(p, 0.2f);
    EXPECT_FALSE(item->state->enabled);
}

// Idle turns into Run once "Run" holds.
const char* kRunController = R"({"format": "vantor-controller", "version": 1,
  "parameters": [{"name": "Run", "type": "Bool"}, {"name": "Level", "type": "Int"}, {"name": "Pace", "type": "Float"}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle", "loop": true, "transitions": [{"to": "Run", "conditions": [{"parameter": "Run", "mode": "If"}]}]},
    {"name": "Run", "length": 0.5, "loop": true}]}]})";

// Adds a state machine to the same actor. The controller is built once per test and shared by each
// animator that the test loads.
class StatixTracksTest : public AnimationTracksTest {
protected:
    // The controller is attached after loading and before the test calls Play, so the actions find
    // their parameters when they fire.
    DirectorPlayer* LoadStatix(const std::string& trackFields, const std::string& items, float duration = 1) {
        AnimTimeline t{Track("StatixTrack", trackFields, items), duration};
        DirectorPlayer* p = LoadAnim(t);
        animator = actor->GetComponent<Animator>();
        animator->SetController(controller.get());
        return p;
    }
    std::string State() const {
        // A negative index means that no state is current; it is shown as "-" so that it never
        // indexes the state list.
        int c = animator->currentState();
        return c < 0 ? "-" : animator->states[size_t(c)].name;
    }
    std::unique_ptr<engine::AnimatorController> controller =
        engine::AnimatorController::Parse(kRunController, "run.controller");
    Animator* animator = nullptr;
};

TEST_F(StatixTracksTest, ABakeRecordsTheTimelineAndScrubbingShowsTheRecordedStates) {
    DirectorPlayer* p =
        LoadStatix("", Item("run", "SetStatixBoolean", R"("firetime": 0.5, "paramName": "Run", "boolValue": true)"));
    p->Bake();  // not playing: the actions' events would not be dispatched
    EXPECT_EQ(animator->recordedFrameCount(), 0);
    EXPECT_EQ(Logged("bakes only while its timeline plays"), 1u);
    p->Play();
    p->Bake();
    // The count is two more than duration × rate: 1 × 30 + 2 = 32.
    EXPECT_EQ(animator->recordedFrameCount(), 32);  // 1 s at 30 steps
    EXPECT_TRUE(animator->isPlayingBack());
    EXPECT_TRUE(StatixTrack::IsBaked(animator));
    // Chosen on both sides of the trigger at 0.5 s, so the recording must show Idle for the first
    // three times and Run for the last two.
    const float times[] = {0.1f, 0.3f, 0.45f, 0.6f, 0.9f};
    std::vector<engine::AnimatorStateInfo> forward;
    for (float t : times) {
        At(p, t);
        forward.push_back(animator->GetCurrentAnimatorStateInfo(0));
        EXPECT_EQ(State(), t < 0.5f ? "Idle" : "Run") << t;
    }
    // 0.1 s × 30 is frame 3, and frame 0 already holds one step, so the state has advanced by 4/30
    // s.
    EXPECT_NEAR(forward[0].normalizedTime, 4.0f / 30, 1e-4f);  // frame 3: after four steps
    // Visiting the same times backwards must give identical state infos, which holds only if the
    // frames come from the record and the animator is not stepped live.
    for (int i = 4; i >= 0; --i) {
        At(p, times[i]);
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0), forward[size_t(i)]) << times[i];
    }
    // A second bake of a baked animator does nothing.
    p->Bake();
    EXPECT_EQ(animator->recordedFrameCount(), 32);
    At(p, 0.9f);
    // The trigger has been crossed several times by now, in the bake and in both scrubs, yet the
    // action is on the stack once.
    EXPECT_EQ(StatixParameter::StackDepth(animator), 1);
    p->Stop();
    EXPECT_EQ(StatixTrack::BakedCount(), 0);
    EXPECT_FALSE(animator->isPlayingBack());
    EXPECT_EQ(State(), "Idle");  // the action put back the state it was set in
    EXPECT_EQ(StatixParameter::StackDepth(animator), 0);
}

TEST_F(StatixTracksTest, AStopOfAnyStateMachineTrackClearsTheRecordOfEveryBakedAnimator) {
    DirectorPlayer* first = LoadStatix("", "");
    // The second LoadStatix replaces the animator member, so the first one is saved here.
    Animator* firstAnimator = animator;
    first->Play();
    first->Bake();
    DirectorPlayer* second = LoadStatix("", "");
    second->Play();
    second->Bake();
    // The record of baked animators is shared by all state-machine tracks, not kept per player.
    // That is why stopping the second timeline also ends the playback of the first.
    EXPECT_EQ(StatixTrack::BakedCount(), 2);
    second->Stop();
    EXPECT_EQ(StatixTrack::BakedCount(), 0);
    EXPECT_FALSE(firstAnimator->isPlayingBack());
    EXPECT_FALSE(animator->isPlayingBack());
    // Baked again, the first shows its frames while its timeline plays on.
    first->Bake();
    EXPECT_TRUE(StatixTrack::IsBaked(firstAnimator));
}

// A rate of 0 or below leaves no frames to record. The bake must then end before it touches the
// animator: no recording, no playback and no entry among the baked ones.
TEST_F(StatixTracksTest, ABakeWithNoFramesRecordsNothingAndSaysSo) {
    for (const char* fields : {R"("rateCount": 0)", R"("rateCount": -5)"}) {
        SCOPED_TRACE(fields);
        DirectorPlayer* p = LoadStatix(fields, "");
        p->Play();
        p->Bake();
        EXPECT_EQ(animator->recordedFrameCount(), 0);
        EXPECT_FALSE(animator->isPlayingBack());
        EXPECT_FALSE(StatixTrack::IsBaked(animator));
        // Switches this round's prefab off before the next one is loaded under the same names.
        root->SetActive(false);
    }
    EXPECT_EQ(Logged("nothing to bake"), 2u);
    EXPECT_EQ(StatixTrack::FrameCount(1, 30), 32);
    EXPECT_EQ(StatixTrack::FrameCount(-3, 30), 0);
    EXPECT_EQ(StatixTrack::FrameCount(1e9f, 30), Animator::kMaxRecordedFrames);
}

// Three actions fire together at 0.5 s, one for each parameter type, and a fourth at 0.2 s has no
// parameter name. The stack holds the actions that have fired on an animator, so its depth is 3
// and the unnamed one is not counted.
TEST_F(StatixTracksTest, ParameterActionsSetValuesRestoreStatesAndKeepTheirStacksBounded) {
    const std::string items =
        Item("run", "SetStatixBoolean", R"("firetime": 0.5, "paramName": "Run", "boolValue": true)") + ", " +
        Item("level", "SetStatixInteger", R"("firetime": 0.5, "paramName": "Level", "intValue": 7)") + ", " +
        Item("pace", "SetStatixFloat", R"("firetime": 0.5, "paramName": "Pace", "floatValue": 2.5)") + ", " +
        Item("none", "SetStatixBoolean", R"("firetime": 0.2, "boolValue": true)");
    DirectorPlayer* p = LoadStatix("", items, 2);
    auto* run = Node("Actors/Track/run")->GetComponent<StatixParameter>();
    auto* none = Node("Actors/Track/none")->GetComponent<StatixParameter>();
    p->Play();
    // Looping back and forth: each action is on the stack once, and off it once reversed.
    for (int loop = 0; loop < 3; ++loop) {
        At(p, 0.7f);
        EXPECT_TRUE(animator->GetBool("Run"));
        EXPECT_EQ(animator->GetInteger("Level"), 7);
        EXPECT_FLOAT_EQ(animator->GetFloat("Pace"), 2.5f);
        // Recorded when the action fires, before the animator has had time to take the transition,
        // so it names Idle, with the layer's name in front.
        EXPECT_EQ(run->stateNameHash, Animator::StringToHash("Base Layer.Idle"));
        EXPECT_EQ(StatixParameter::StackDepth(animator), 3);
        // Setting the parameter does not change the state by itself; the animator needs a frame to
        // take the transition to Run.
        Frame(0.1);
        EXPECT_EQ(State(), "Run");
        // Run has to be false before the reverse. Otherwise the restored Idle would meet its
        // transition condition again and could move straight back to Run.
        animator->SetBool("Run", false);
        At(p, 0.3f);
        EXPECT_EQ(State(), "Idle");  // reversed: back in the state it was set in
        EXPECT_EQ(StatixParameter::StackDepth(animator), 0);
    }
    // No name: nothing set, no state recorded; its reverse asks for hash 0, which changes nothing.
    EXPECT_EQ(none->stateNameHash, 0);
    At(p, 0.7f);
    Frame(0.1);
    animator->SetBool("Run", false);  // a reverse puts the state back, not the values
    // This goes back past 0.2 s as well, so the unnamed action is reversed too, and its hash of 0
    // must not disturb the Idle that the others restored.
    At(p, 0.1f);
    EXPECT_EQ(State(), "Idle");
    At(p, 0.7f);
    Frame(0.1);
    EXPECT_EQ(State(), "Run");
    // Stop reverses the actions even though the timeline never went back over them: the state
    // returns to Idle and the stack empties.
    p->Stop();
    EXPECT_EQ(State(), "Idle");
    EXPECT_EQ(StatixParameter::StackDepth(animator), 0);
    // A destroyed animator's stack goes.
    p->Play();
    At(p, 0.7f);
    // Counts the animators that have a stack, not the entries: three actions have fired, and the
    // count is 1.
    EXPECT_EQ(StatixParameter::StackCount(), 1);
    engine::DestroyImmediate(animator);
    EXPECT_EQ(StatixParameter::StackCount(), 0);
}

}  // namespace
}  // namespace directortest
