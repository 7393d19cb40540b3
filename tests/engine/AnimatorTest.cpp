// The state-machine animator: controller files, transitions on conditions and exit times, triggers,
// playing by hash, the pose of a state's clip, and the recorder's frames shown in playback.
#include "SceneTestSupport.h"

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/core/Error.h"

namespace scenetest {
namespace {

using namespace vantor::engine;

// Idle -> Run while "Run" holds; Run -> Jump on the "Jump" trigger; Jump -> Idle after its end.
const char* kController = R"({"format": "vantor-controller", "version": 1,
  "parameters": [{"name": "Run", "type": "Bool"}, {"name": "Jump", "type": "Trigger"},
                 {"name": "Speed", "type": "Float", "default": 1.5}, {"name": "Mode", "type": "Int", "default": 2}],
  "layers": [
    {"name": "Base Layer", "defaultState": "Idle", "states": [
      {"name": "Jump", "tag": "Air", "length": 0.5, "transitions": [{"to": "Idle", "exitTime": 1}]},
      {"name": "Idle", "loop": true, "transitions": [
        {"to": "Run", "duration": 0.2, "conditions": [{"parameter": "Run", "mode": "If"}]}]},
      {"name": "Run", "length": 2, "loop": true, "transitions": [
        {"to": "Jump", "conditions": [{"parameter": "Jump", "mode": "If"}, {"parameter": "Speed", "mode": "Greater", "threshold": 1}]},
        {"to": "Idle", "conditions": [{"parameter": "Run", "mode": "IfNot"}]}]}]},
    {"name": "Upper", "states": [{"name": "Wave", "length": 1}]}]})";

struct AnimatorRig {
    std::unique_ptr<AnimatorController> controller = AnimatorController::Parse(kController, "hero.controller");
    GameObject* go = GameObject::Create("Hero");
    Animator* animator = go->AddComponent<Animator>();
    AnimatorRig() { animator->SetController(controller.get()); }
    std::string State(int layer = 0) const {
        int c = animator->CurrentState(layer);
        return c < 0 ? "-" : animator->StatesOf(layer)[size_t(c)].name;
    }
};

TEST_F(SceneFixture, AnimatorControllerFilesAreCheckedWhereTheyGoWrong) {
    AnimatorRig rig;
    EXPECT_EQ(rig.animator->layerCount(), 2);
    EXPECT_EQ(rig.State(), "Idle");
    EXPECT_EQ(rig.State(1), "Wave");  // no default named: the first
    EXPECT_FLOAT_EQ(rig.animator->GetFloat("Speed"), 1.5f);
    EXPECT_EQ(rig.animator->GetInteger("Mode"), 2);
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"format": "vantor-controller", "version": 2, "layers": []})", ":1: unsupported version"},
        {R"({"format": "vantor-controller", "version": 1,
             "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "B", "exitTime": 1}]}]}]})",
         ":2: no state \"B\""},
        {R"({"format": "vantor-controller", "version": 1,
             "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})",
         "needs conditions or an exit time"},
        {R"({"format": "vantor-controller", "version": 1, "layers": [{"name": "L", "states": [{"name": "A",
             "transitions": [{"to": "A", "conditions": [{"parameter": "Nope", "mode": "If"}]}]}]}]})",
         "no parameter \"Nope\""},
        {R"({"format": "vantor-controller", "version": 1, "parameters": [{"name": "P", "type": "Vector"}],
             "layers": [{"name": "L", "states": [{"name": "A"}]}]})",
         "type is one of"},
        {R"({"format": "vantor-controller", "version": 1,
             "layers": [{"name": "L", "states": [{"name": "A", "speed": 1e9}]}]})",
         "speed must be a number"},
        {R"({"format": "vantor-controller", "version": 1, "layers": [{"name": "L", "states": []}]})",
         "at least one state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            AnimatorController::Parse(c.text, "bad.controller");
            ADD_FAILURE() << "accepted";
        } catch (const vantor::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST_F(SceneFixture, AnimatorTransitionsFireOnConditionsAndExitTimesAndConsumeTriggers) {
    AnimatorRig rig;
    Animator* a = rig.animator;
    a->Update(0.1f);
    EXPECT_EQ(rig.State(), "Idle");
    a->SetBool("Run", true);
    a->Update(0.1f);
    EXPECT_EQ(rig.State(), "Run");
    EXPECT_TRUE(a->IsInTransition(0));
    a->Update(0.25f);
    EXPECT_FALSE(a->IsInTransition(0));
    // A trigger alone is not enough while the other condition fails; it stays set until used.
    a->SetFloat("Speed", 0.5f);
    a->SetTrigger("Jump");
    a->Update(0.1f);
    EXPECT_EQ(rig.State(), "Run");
    EXPECT_TRUE(a->GetBool("Jump"));
    a->SetFloat("Speed", 2);
    a->Update(0.1f);
    EXPECT_EQ(rig.State(), "Jump");
    EXPECT_FALSE(a->GetBool("Jump"));
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.Jump"));
    EXPECT_EQ(info.shortNameHash, Animator::StringToHash("Jump"));
    EXPECT_EQ(info.tagHash, Animator::StringToHash("Air"));
    EXPECT_TRUE(info.IsName("Jump") && info.IsTag("Air"));
    // The exit time (the end of its 0.5 s) takes it back to Idle, not before.
    a->Update(0.3f);
    EXPECT_EQ(rig.State(), "Jump");
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f, 1e-5f);
    a->Update(0.3f);
    EXPECT_EQ(rig.State(), "Idle");  // one transition a step: Run, since "Run" still holds, comes next
    a->Update(0.1f);
    EXPECT_EQ(rig.State(), "Run");
    a->SetBool("Run", false);
    a->Update(0.1f);
    EXPECT_EQ(rig.State(), "Idle");

    // Play by full path or short hash, from a normalised time; an unknown hash or layer does nothing.
    a->Play(Animator::StringToHash("Base Layer.Run"), 0, 0.5f);
    EXPECT_EQ(rig.State(), "Run");
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
    a->Play(Animator::StringToHash("Run"), 0);  // already playing: goes on
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
    a->Play(0, 0);
    a->Play(Animator::StringToHash("Run"), 7);
    EXPECT_EQ(rig.State(), "Run");
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(1).fullPathHash, Animator::StringToHash("Upper.Wave"));
    // Rebind: defaults again.
    a->SetFloat("Speed", 9);
    a->Rebind();
    EXPECT_EQ(rig.State(), "Idle");
    EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 1.5f);
}

TEST_F(SceneFixture, AnimatorCrossFadesThePoseOverATransitionsDuration) {
    AnimatorRig rig;
    Animator* a = rig.animator;
    auto low = std::make_unique<AnimationClip>(), high = std::make_unique<AnimationClip>();
    low->length = high->length = 1;
    low->SetCurve("", "", "localPosition.y", AnimationCurve::Constant(0, 1, 0));
    high->SetCurve("", "", "localPosition.y", AnimationCurve::Constant(0, 1, 2));
    a->states[1].clip = Ref<AnimationClip>(low.get());  // Idle
    a->states[2].clip = Ref<AnimationClip>(high.get());  // Run, 0.2 s from Idle
    a->SetBool("Run", true);
    const float expected[] = {0, 1, 2, 2};  // the step that takes it, half way, done
    for (float y : expected) {
        a->Update(0.1f);
        EXPECT_NEAR(rig.go->transform()->localPosition().y, y, 1e-4f);
    }
    EXPECT_EQ(rig.State(), "Run");
}

TEST_F(SceneFixture, AnimatorPosesItsStateClipAndPlaysBackRecordedFrames) {
    AnimatorRig rig;
    Animator* a = rig.animator;
    auto rise = std::make_unique<AnimationClip>();
    rise->length = 1;
    rise->SetCurve("", "", "localPosition.y", AnimationCurve::Linear(0, 0, 1, 1));
    a->states[1].clip = Ref<AnimationClip>(rise.get());  // Idle, looping
    a->Update(0.25f);
    EXPECT_NEAR(rig.go->transform()->localPosition().y, 0.25f, 1e-5f);
    a->Update(1.0f);
    EXPECT_NEAR(rig.go->transform()->localPosition().y, 0.25f, 1e-5f);  // looped

    a->Rebind();
    a->states[1].clip = Ref<AnimationClip>(rise.get());
    a->recorderStartTime = 0;
    a->StartRecording(6);
    std::vector<AnimatorStateInfo> seen;
    for (int i = 0; i < 8; ++i) {  // two more than asked for: the first six are kept
        if (i == 2) a->SetBool("Run", true);
        a->Update(0.1f);
        seen.push_back(a->GetCurrentAnimatorStateInfo(0));
    }
    a->StopRecording();
    EXPECT_EQ(a->recordedFrameCount(), 6);
    EXPECT_NEAR(a->recorderStopTime, 0.5f, 1e-5f);
    a->StartPlayback();
    for (int i : {5, 0, 3, 2, 1, 4}) {
        SCOPED_TRACE(i);
        a->set_playbackTime(0.1f * float(i));
        a->Update(0.1f);
        EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0), seen[size_t(i)]);
        EXPECT_EQ(a->GetBool("Run"), i >= 2);
    }
    a->set_playbackTime(0.05f);  // between frames: the one before
    a->Update(0);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0), seen[0]);
    EXPECT_NEAR(rig.go->transform()->localPosition().y, 0.1f, 1e-5f);
    // A play meanwhile shows nothing now; it is what the animator does once the playback ends,
    // instead of what it did when the recording began.
    a->Play(Animator::StringToHash("Jump"), 0);
    a->Update(0);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0), seen[0]);
    a->StopPlayback();
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).shortNameHash, Animator::StringToHash("Jump"));
    EXPECT_FALSE(a->GetBool("Run"));  // the values from before the recording
    a->StartPlayback();
    a->StopPlayback();
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).shortNameHash, Animator::StringToHash("Jump"));

    // Nothing to record: told, and no recording starts.
    a->StartRecording(0);
    EXPECT_FALSE(a->isRecording());
}

}  // namespace
}  // namespace scenetest
