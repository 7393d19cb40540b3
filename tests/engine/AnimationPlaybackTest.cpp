// Clip files, the clip component's states in frame step 5: sampling, fades, wrap modes, layers,
// additive blending and culling.
#include "SceneTestSupport.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/assets/Resources.h"
#include "engine/core/Error.h"
#include "engine/player/Player.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"

namespace scenetest {
namespace {

using namespace vantor::engine;

// "Hips" moves along y from 0 to 2 over one second with uneven keys; "Hips/Head" turns 90° about y.
const char* kWalk = R"({"format": "vantor-anim", "version": 1, "name": "walk", "wrapMode": "Loop", "frameRate": 30,
  "curves": [
    {"path": "Hips", "property": "localPosition.y", "keys": [[0, 0, 0, 4], [0.25, 1, 1, 1], [0.4, 0.5], [1, 2, 3, 0]]},
    {"path": "Hips/Head", "property": "localRotation.y", "keys": [[0, 0], [1, 0.70710678]]},
    {"path": "Hips/Head", "property": "localRotation.w", "keys": [[0, 1], [1, 0.70710678]]}
  ]})";

// The returned pointer owns the clip, and tests hand only get() to a rig, so they keep this
// pointer alive for as long as the rig steps.
std::unique_ptr<AnimationClip> Clip(const std::string& text, const std::string& file = "walk.anim") {
    return AnimationClip::Parse(text, file);
}

// A clip that puts a constant on one channel of "Hips".
std::unique_ptr<AnimationClip> Pose(const std::string& name, const std::string& prop, float v, float length = 1,
                                    WrapMode wrap = WrapMode::Loop) {
    auto c = std::make_unique<AnimationClip>();
    c->set_name(name);
    c->length = length;
    c->wrapMode = wrap;
    // Both ends of the curve hold v, so the sampled value is the same at any time within the
    // length. What a test then reads on the channel depends on the blend weights alone, not on how
    // far the clip has run.
    c->SetCurve("Hips", "", prop, AnimationCurve::Constant(0, length, v));
    return c;
}

// Builds root, Hips and Head with an Animation on the root. Clip paths start below that root, so
// "Hips/Head" reaches head. The names must match the paths in kWalk and Pose. The struct holds
// plain pointers and destroys nothing when it goes out of scope.
struct Rig {
    GameObject* root = GameObject::Create("rig");
    Transform* hips = nullptr;
    Transform* head = nullptr;
    Animation* anim = nullptr;
    Rig() {
        hips = GameObject::Create("Hips")->transform();
        hips->SetParent(root->transform(), false);
        head = GameObject::Create("Head")->transform();
        head->SetParent(hips, false);
        hips->set_localPosition(Vector3(0, 5, 0));  // the rest pose the unanimated share keeps
        anim = root->AddComponent<Animation>();
    }
};

// Compares the component's stepped result with a direct Evaluate of the same curve, so the test
// needs no hand-computed values for the uneven keys and tangents.
TEST_F(SceneFixture, StepsSampleTheCurvesExactlyAsTheCurveEvaluatesThem) {
    auto walk = Clip(kWalk);
    EXPECT_EQ(walk->name(), "walk");
    EXPECT_FLOAT_EQ(walk->length, 1);  // the last key's time
    Rig rig;
    rig.anim->AddClip(walk.get(), "walk");
    ASSERT_TRUE(rig.anim->Play("walk"));
    // Index 0 is the y curve because kWalk lists it first; reordering the curves in that text
    // would break this test.
    const AnimationCurve& y = walk->curves[0].curve;
    // Forward through the keys, a long jump that wraps, and a step back (a seek) all match.
    float t = 0;
    // The running time goes 0.05, 0.15, 0.27, 0.47, 0.77, 1.47, 1.48. It crosses the keys at 0.25
    // and 0.4, then wraps from 0.77 to 0.47 in the next loop. Setting the time to 0.3 afterwards
    // goes back into the segment before.
    for (float dt : {0.05f, 0.1f, 0.12f, 0.2f, 0.3f, 0.7f, 0.01f}) {
        rig.anim->Step(dt);
        t += dt;
        float local = Mathf::Repeat(t, 1);
        EXPECT_FLOAT_EQ(rig.hips->localPosition().y, y.Evaluate(local)) << t;
        EXPECT_FLOAT_EQ(rig.hips->localPosition().x, 0);  // channels of no curve keep their rest values
    }
    rig.anim->GetState("walk")->time = 0.3f;
    // Sample poses at the time just written without moving it on, whereas Step would add its delta
    // first.
    rig.anim->Sample();
    EXPECT_FLOAT_EQ(rig.hips->localPosition().y, y.Evaluate(0.3f));
    // The rotation curves make one quaternion: 45° at half time.
    rig.anim->GetState("walk")->time = 0.5f;
    rig.anim->Sample();
    // Half way, y is 0.35355 and w is 0.85355. Their ratio is the tangent of 22.5°, half the turn,
    // which gives 45°. The pair's length is only about 0.924, so the angle must come from the
    // ratio and not from either value taken alone.
    EXPECT_NEAR(rig.head->localRotation().eulerAngles().y, 45, 1e-3f);
    // The clip alone samples the same.
    GameObject* other = GameObject::Create("other");
    GameObject::Create("Hips")->transform()->SetParent(other->transform(), false);
    // This object has no Animation component and no Head child, so the two "Hips/Head" curves have
    // no target here. That must not keep the Hips curve from being applied.
    walk->SampleAnimation(other, 0.3f);
    EXPECT_FLOAT_EQ(other->transform()->Find("Hips")->localPosition().y, y.Evaluate(0.3f));
}

TEST_F(SceneFixture, FloatCurvesDriveAComponentPropertyByName) {
    auto glow = Clip(R"({"format": "vantor-anim", "version": 1, "name": "glow", "wrapMode": "Once",
        "curves": [{"path": "Hips", "type": "Light", "property": "intensity", "keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}]})");
    Rig rig;
    auto* lamp = rig.hips->gameObject()->AddComponent<Light>();
    lamp->intensity = 4;  // the rest value
    rig.anim->AddClip(glow.get(), "glow");
    // Blend starts the clip without a Play, and a fade length of 0 gives it the full 0.5 before
    // the first step. The other half stays with the rest intensity: 0.5 * 1 + 0.5 * 4 = 2.5.
    rig.anim->Blend("glow", 0.5f, 0);
    rig.anim->Step(0.5f);
    EXPECT_NEAR(lamp->intensity, 0.5f * 1 + 0.5f * 4, 1e-5f);
}

TEST_F(SceneFixture, TheHintedSearchAnswersWhatTheCurveAnswersAtAnyTime) {
    // The keys are unevenly spaced and end at 2, so with PingPong after the end the time 3.3 folds
    // back to 4 - 3.3 = 0.7. The time -1 lies before the first key, where the post wrap mode has
    // no say.
    AnimationCurve c({{0, 0, 0, 1}, {0.1f, 2, 0, 0}, {0.5f, -1, 3, 3}, {0.6f, 4}, {2, 1, -1, 0}});
    c.postWrapMode = WrapMode::PingPong;
    // One hint variable serves the whole loop, while the times jump forward, back, outside the
    // curve and onto keys such as 0.1 and 0.6. Wherever it points, the hint may not change the
    // answer, hence the exact comparison.
    uint32_t hint = 1;
    for (float t : {0.0f, 0.05f, 0.1f, 0.55f, 1.9f, 2.0f, 0.2f, 3.3f, -1.0f, 0.59f, 0.6f, 0.61f})
        EXPECT_EQ(c.Evaluate(t, hint), c.Evaluate(t)) << t;
}

TEST_F(SceneFixture, CrossFadeMovesTheWeightsLinearlyAndStopsTheFadedClip) {
    auto a = Pose("a", "localPosition.x", 10);
    auto b = Pose("b", "localPosition.x", 20);
    Rig rig;
    rig.anim->AddClip(a.get(), "a");
    rig.anim->AddClip(b.get(), "b");
    rig.anim->Play("a");
    rig.anim->Step(0.1f);
    EXPECT_FLOAT_EQ(rig.hips->localPosition().x, 10);
    // With a fade of 0.5 s and steps of 0.1 s, each step moves 0.2 of weight from a to b.
    // playingState names b at once, although b still has no share of the pose.
    rig.anim->CrossFade("b", 0.5f);
    AnimationState* sa = rig.anim->GetState("a");
    AnimationState* sb = rig.anim->GetState("b");
    EXPECT_EQ(rig.anim->playingState(), sb);
    for (int i = 1; i <= 4; ++i) {
        rig.anim->Step(0.1f);
        EXPECT_NEAR(sb->weight, 0.2f * i, 1e-5f) << i;
        EXPECT_NEAR(sa->weight, 1 - 0.2f * i, 1e-5f) << i;
        // The two weights add up to 1, so no share is left for the rest pose and x runs 12, 14,
        // 16, 18.
        EXPECT_NEAR(rig.hips->localPosition().x, 10 * sa->weight + 20 * sb->weight, 1e-4f) << i;
    }
    // The fifth step completes the fade. A state faded to 0 is also disabled, and IsPlaying goes
    // by that.
    rig.anim->Step(0.1f);
    EXPECT_FALSE(sa->enabled);
    EXPECT_TRUE(rig.anim->IsPlaying("b"));
    EXPECT_FALSE(rig.anim->IsPlaying("a"));
    EXPECT_FLOAT_EQ(rig.hips->localPosition().x, 20);
    // A partial blend leaves the rest of the weight to the rest pose.
    rig.anim->Stop();
    // x stood at 20 from the cross-fade, yet the missing 0.75 is filled from the rest x of 0 and
    // not from the last pose: 0.25 * 10 + 0.75 * 0 = 2.5. No curve touches y, so it keeps the
    // rig's 5.
    rig.anim->Blend("a", 0.25f, 0);
    rig.anim->Step(0.1f);
    EXPECT_FLOAT_EQ(rig.hips->localPosition().x, 0.25f * 10);
    EXPECT_FLOAT_EQ(rig.hips->localPosition().y, 5);
}

// The wrap modes, each after 1.5 s of a 1 s clip: time, enabled, and the sampled value of x = t.
TEST_F(SceneFixture, WrapModesEndLoopBounceOrHoldAsTheirModeSays) {
    // Each row pairs the state's mode with the clip's. The state's wins unless it is Default, when
    // the clip's applies; Default on both acts as Once.
    struct Case {
        WrapMode state, clip;
        float time;
        bool enabled;
        float x;
    } cases[] = {
        {WrapMode::Once, WrapMode::Loop, 1.0f, false, 1.0f},  // ends on its last frame
        {WrapMode::Default, WrapMode::Default, 1.0f, false, 1.0f},  // default on both: once
        {WrapMode::Default, WrapMode::Loop, 1.5f, true, 0.5f},  // the clip's own mode
        {WrapMode::Loop, WrapMode::Once, 1.5f, true, 0.5f},
        {WrapMode::PingPong, WrapMode::Once, 1.5f, true, 0.5f},
        {WrapMode::ClampForever, WrapMode::Once, 1.5f, true, 1.0f},  // holds while its time runs on
    };
    for (const Case& c : cases) {
        auto clip = std::make_unique<AnimationClip>();
        clip->set_name("t");
        clip->length = 1;
        clip->wrapMode = c.clip;
        // x equals the local time within the clip, so the sampled position shows directly which
        // moment the wrap mode picked.
        clip->SetCurve("Hips", "", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 1));
        Rig rig;
        rig.anim->AddClip(clip.get(), "t");
        rig.anim->Play("t");
        // The mode is written after Play and before the first step, so the whole run goes by the
        // state's mode from this row.
        rig.anim->GetState("t")->wrapMode = c.state;
        // Adding 0.1f fifteen times does not give exactly 1.5, hence the tolerances below.
        for (int i = 0; i < 15; ++i) rig.anim->Step(0.1f);
        AnimationState* s = rig.anim->GetState("t");
        // A state's time is not folded back: Loop and PingPong stand at 1.5 while sampling at 0.5
        // (1.5 - 1 and 2 - 1.5). Once stops at the length, 1.0, and ClampForever runs on while its
        // pose holds at 1.
        EXPECT_NEAR(s->time, c.time, 1e-4f) << int(c.state) << "/" << int(c.clip);
        EXPECT_EQ(s->enabled, c.enabled) << int(c.state) << "/" << int(c.clip);
        EXPECT_NEAR(rig.hips->localPosition().x, c.x, 1e-4f) << int(c.state) << "/" << int(c.clip);
        // A clip that ended starts over when played again.
        if (!c.enabled) {
            rig.anim->Play("t");
            // The pointer from before the restart still serves, since playing again reuses the
            // same state.
            EXPECT_EQ(s->time, 0);
        }
    }
}

TEST_F(SceneFixture, HigherLayersTakeTheirWeightFirstAndAdditiveClipsAddOnTop) {
    auto low = Pose("low", "localPosition.x", 10);
    auto high = Pose("high", "localPosition.x", 20);
    auto lean = std::make_unique<AnimationClip>();  // +3 on x over its first frame
    lean->set_name("lean");
    lean->length = 1;
    // The curve starts at 1 and not at 0, so the test can tell the clip's movement since its start
    // from its absolute value.
    lean->SetCurve("Hips", "", "localPosition.x", AnimationCurve::Linear(0, 1, 1, 4));
    Rig rig;
    rig.anim->AddClip(low.get(), "low");
    rig.anim->AddClip(high.get(), "high");
    rig.anim->AddClip(lean.get(), "lean");
    rig.anim->GetState("high")->layer = 1;
    rig.anim->Play("low");
    // Layer 1 takes its 0.6 first and the layer below gets what remains: 0.6 * 20 + 0.4 * 10 = 16.
    rig.anim->Blend("high", 0.6f, 0);
    rig.anim->Step(0.1f);
    EXPECT_NEAR(rig.hips->localPosition().x, 0.6f * 20 + 0.4f * 10, 1e-4f);
    // Two states of one layer above 1 in sum share it in proportion.
    rig.anim->GetState("low")->layer = 1;
    // Now both states share layer 1 with weights 1.4 and 0.6. Their sum of 2 is scaled down to 1,
    // giving shares of 0.7 and 0.3 and x = 13.
    rig.anim->GetState("low")->weight = 1.4f;
    rig.anim->Step(0.1f);
    EXPECT_NEAR(rig.hips->localPosition().x, (1.4f * 10 + 0.6f * 20) / 2, 1e-4f);
    // Additive: what the clip moved since its start, times its weight.
    AnimationState* add = rig.anim->GetState("lean");
    add->blendMode = AnimationBlendMode::Additive;
    add->layer = 5;
    rig.anim->Blend("lean", 0.5f, 0);
    add->time = 0.5f;
    // Speed 0 holds the state at 0.5 through the step, so the expected value can be worked out
    // exactly.
    add->speed = 0;
    rig.anim->Step(0.1f);
    // At 0.5 the curve is 2.5, which is 1.5 above its start; half of that adds 0.75 to the 13.
    // Although it sits on the highest layer, the additive state takes no weight from the others.
    EXPECT_NEAR(rig.hips->localPosition().x, 13 + 0.5f * 1.5f, 1e-4f);
}

TEST_F(SceneFixture, QueuedClipsStartWhenTheirLayerIsFree) {
    auto a = Pose("a", "localPosition.x", 1, 0.3f, WrapMode::Once);
    auto b = Pose("b", "localPosition.x", 2, 1);
    Rig rig;
    rig.anim->AddClip(a.get(), "a");
    rig.anim->AddClip(b.get(), "b");
    rig.anim->Play("a");
    // PlayQueued hands back the waiting state at once, disabled, and the test watches that pointer
    // to see when it starts.
    AnimationState* qb = rig.anim->PlayQueued("b");
    EXPECT_FALSE(qb->enabled);
    rig.anim->Step(0.2f);
    EXPECT_FALSE(qb->enabled);
    // a is 0.3 s long and plays once, so at 0.4 s it is over. b is enabled within this same step,
    // not one step later.
    rig.anim->Step(0.2f);  // a ends
    EXPECT_TRUE(qb->enabled);
    rig.anim->Step(0.1f);
    EXPECT_FLOAT_EQ(rig.hips->localPosition().x, 2);
}

TEST_F(SceneFixture, ComponentsCulledByRenderersWaitUntilOneIsVisibleInTheFramePass) {
    auto clock = Time::UseManualClock();
    auto walk = Clip(kWalk);
    Rig rig;
    auto* body = GameObject::Create("Body");
    body->transform()->SetParent(rig.root->transform(), false);
    auto* r = body->AddComponent<SkinnedMeshRenderer>();
    // With this type the component goes by the renderers under its object, so Body must be a child
    // of the root. It starts out not visible, and the three frames below leave the time at 0.
    rig.anim->cullingType = AnimationCullingType::BasedOnRenderers;
    rig.anim->AddClip(walk.get(), "walk");
    rig.anim->Play("walk");
    AnimationState* s = rig.anim->GetState("walk");
    Player player;
    for (int i = 0; i < 3; ++i) {
        clock->Advance(0.1);
        player.RunFrame();
    }
    EXPECT_EQ(s->time, 0);
    // Stands in for the result of a cull pass, and is set before RunFrame so that the coming frame
    // sees it.
    r->SetVisibleFromCull(true);
    clock->Advance(0.1);
    player.RunFrame();
    EXPECT_GT(s->time, 0);
    // The time is one frame's delta and not four: frames spent culled are not made up later.
    EXPECT_FLOAT_EQ(s->time, Time::deltaTime());
    // Always-animate components advance regardless; disabled ones leave the pass.
    r->SetVisibleFromCull(false);
    rig.anim->cullingType = AnimationCullingType::AlwaysAnimate;
    float before = s->time;
    clock->Advance(0.1);
    player.RunFrame();
    EXPECT_GT(s->time, before);
    // The count is static and not tied to this rig, so the test compares it with its own earlier
    // value and not with a fixed number.
    size_t n = Animation::ActiveCount();
    rig.anim->set_enabled(false);
    EXPECT_EQ(Animation::ActiveCount(), n - 1);
    before = s->time;
    clock->Advance(0.1);
    player.RunFrame();
    EXPECT_EQ(s->time, before);
}

// Files from outside: each malformed or out-of-bounds clip is refused naming its line.
TEST_F(SceneFixture, ClipFilesOutOfShapeAreRefused) {
    // Each row has one fault, in order: format name, version, unknown key, "..", empty path part,
    // unknown channel, no keys, negative time, a value beyond float's range of about 3.4e38, a key
    // of three numbers, an unknown wrap mode, a negative length, and a missing closing brace.
    const char* bad[] = {
        R"({"format": "vantor-prefab", "version": 1, "curves": []})",
        R"({"format": "vantor-anim", "version": 2, "curves": []})",
        R"({"format": "vantor-anim", "version": 1, "curves": [], "speed": 1})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"path": "../x", "property": "localPosition.x", "keys": [[0, 1]]}]})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"path": "a//b", "property": "localPosition.x", "keys": [[0, 1]]}]})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"property": "localPosition.q", "keys": [[0, 1]]}]})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"property": "localPosition.x", "keys": []}]})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"property": "localPosition.x", "keys": [[-1, 1]]}]})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 1e39]]}]})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 1, 2]]}]})",
        R"({"format": "vantor-anim", "version": 1, "wrapMode": 3, "curves": []})",
        R"({"format": "vantor-anim", "version": 1, "length": -1, "curves": []})",
        R"({"format": "vantor-anim", "version": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 1]]}])",
    };
    for (const char* text : bad) EXPECT_THROW(Clip(text), vantor::FormatError) << text;
    // A float property of a component, and a named wrap mode, read fine.
    auto ok = Clip(R"({"format": "vantor-anim", "version": 1, "wrapMode": 8, "length": 2, "legacy": false,
        "curves": [{"path": "Lamp", "type": "Light", "property": "intensity", "keys": [[0, 1], [2, 3]]}]})");
    // A numeric wrap mode is accepted when it stands for a mode, as 8 does here, while the 3 above
    // is refused.
    EXPECT_EQ(ok->wrapMode, WrapMode::ClampForever);
    EXPECT_FALSE(ok->legacy);
    // A component's property has no transform channel of its own, so its curve is marked Float and
    // found by type and name.
    EXPECT_EQ(ok->curves.at(0).channel, AnimationChannel::Float);
}

TEST_F(SceneFixture, ClipFilesLoadFromTheResourcesFolderByPathWithoutExtension) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run side by side out of each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("vantor-anim-res-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Anims");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Load reads it.
    std::ofstream(dir / "Anims/walk.anim") << kWalk;
    Resources::SetRoot(dir.string());
    AnimationClip* c = Resources::Load<AnimationClip>("Anims/walk");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "walk");
    EXPECT_EQ(c->curves.size(), 3u);
    EXPECT_EQ(c->wrapMode, WrapMode::Loop);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace scenetest
