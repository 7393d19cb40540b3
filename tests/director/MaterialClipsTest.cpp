// The actor material clips on timelines loaded from prefab text: the values each writes through a
// world object's setters (recorded by a fake of the installed fetchers) or its renderer, the glow
// references they hold, and what each leaves at its end.
#include <sstream>

#include "DirectorFixture.h"

#include "director/DirectorGroup.h"
#include "director/clips/MaterialBase.h"
#include "director/clips/PlayerDissolve.h"
#include "director/clips/PlayerTintColor.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "render/PostProcessEffects.h"
#include "render/ShaderIDs.h"

namespace directortest {
namespace {

// Default stream formatting gives the shortest plain text, 2 for 2.0f and 0.5625 for 0.5625f, and
// the expected lines in the tests are written in that form. std::to_string would give 2.000000 and
// break every comparison.
std::string Fmt(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Records every call of the setters it hands out for one node, in order.
class RecordingFetchers final : public IMaterialFetchers {
public:
    // The one node that gets setters. Other nodes receive empty functions, which is how a test
    // shows a target the fetchers know nothing about.
    engine::GameObject* owner = nullptr;
    // All setters append here, so the order of lines is the order of calls across every kind of
    // setter.
    Lines calls;

    // The returned function captures this recorder, so the recorder has to outlive every clip that
    // still holds a setter from it.
    std::function<void(int, float)> SetFloatFunc(Node n) override {
        if (n != owner) return {};
        return [this](int id, float v) { calls.push_back("float " + Name(id) + " " + Fmt(v)); };
    }
    std::function<void(int, engine::Color)> SetColorFunc(Node n) override {
        if (n != owner) return {};
        return [this](int id, engine::Color c) { calls.push_back("color " + Name(id) + " " + Text(c)); };
    }
    std::function<void(int, engine::Vector4)> SetVec4Func(Node n) override {
        if (n != owner) return {};
        return [this](int id, engine::Vector4 v) {
            calls.push_back("vec4 " + Name(id) + " " + Fmt(v.x) + " " + Fmt(v.y) + " " + Fmt(v.z) + " " + Fmt(v.w));
        };
    }
    // Records only whether a texture was passed, as "set" or "none", not which one.
    std::function<void(int, engine::Object*)> SetTextureFunc(Node n) override {
        if (n != owner) return {};
        return [this](int id, engine::Object* t) { calls.push_back("texture " + Name(id) + (t ? " set" : " none")); };
    }
    std::function<void(const std::string&, bool)> SetMacroFunc(Node n) override {
        if (n != owner) return {};
        return [this](const std::string& k, bool on) { calls.push_back("macro " + k + (on ? " on" : " off")); };
    }
    // Empty even for the owner, since these tests bake no mesh.
    std::function<void(std::vector<BakedMesh>&)> SampleBakedMeshFunc(Node) override { return {}; }
    std::function<void(engine::Color)> TintColorFunc(Node n) override {
        if (n != owner) return {};
        return [this](engine::Color c) { calls.push_back("tint " + Text(c)); };
    }
    std::function<void(engine::Color)> AddColorFunc(Node n) override {
        if (n != owner) return {};
        return [this](engine::Color c) { calls.push_back("add " + Text(c)); };
    }

private:
    // Turns the id back into its property name, so the expected lines don't depend on the numbers
    // that the ids happen to have.
    static std::string Name(int id) { return engine::Shader::PropertyName(id); }
    static std::string Text(engine::Color c) { return Fmt(c.r) + " " + Fmt(c.g) + " " + Fmt(c.b) + " " + Fmt(c.a); }
};

// A 2 s timeline with the given items on one global track.
std::string GlobalTimeline(const std::string& items) {
    // The items go into the innermost children array, so several must be joined with commas, and
    // their ids must differ from 1 to 3, which the frame uses. With autoPlay off, nothing runs
    // until the test calls Play.
    return R"({"format": "vantor-prefab", "version": 1, "name": "T", "objects": [
      {"id": 1, "name": "T", "components": [{"type": "DirectorPlayer", "fields": {"autoPlay": false, "duration": 2, "stopMethod": "Nothing"}}],
       "children": [
        {"id": 2, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
          {"id": 3, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [)" +
           items + "]}]}]}]}";
}

// The id is fixed at 10, so a second item on the same timeline has to bring its own text with
// another id, as the tint test does with 11.
std::string ClipItem(const std::string& type, const std::string& fields) {
    return R"({"id": 10, "name": "fx", "components": [{"type": ")" + type + R"(", "fields": {)" + fields + "}}]}";
}

// Plays clips against a recorder that knows a single node, hero. A test loads a timeline, points
// the clip's target at hero (a node outside the prefab text), plays, and compares the recorded
// calls step by step.
class MaterialClips : public DirectorFixture {
protected:
    // The base set-up comes first, then the recorder is installed beside the base's detach
    // service. The owner is set before any clip can ask for setters.
    void SetUp() override {
        DirectorFixture::SetUp();
        hero = engine::GameObject::Create("hero");
        fetchers.owner = hero;
        DirectorServices::Install({nullServices.Services().detach, &fetchers});
    }
    template <class C>
    C* Clip(DirectorPlayer* p) {
        // Looks the clip up by type, so it suits timelines with one clip of that type.
        return p->gameObject()->GetComponentInChildren<C>(true);
    }
    // Plays to the end in 0.25 s frames, taking the calls made at each step.
    std::vector<Lines> PlayThrough(DirectorPlayer* p, int count = 10) {
        // The int below hides the inherited member of the same name, so the member is bound to
        // another name first.
        auto& frames_ = frames;
        const int frames = count;
        std::vector<Lines> steps;
        p->Play();
        // Exchanging the list takes the calls and leaves it empty. Step 0 therefore holds what
        // Play itself caused, and step i what the frame at 0.25 * i caused: steps[2] is the time
        // 0.5. Calls made after the last step stay in fetchers.calls for the test to read.
        steps.push_back(std::exchange(fetchers.calls, {}));
        for (int i = 1; i <= frames; ++i) {
            // Goto names an absolute time, so the steps fall on exact quarters. The default count
            // of 10 ends at 2.5, past the 2 s timeline.
            p->Goto(0.25f * float(i));
            frames_->RunFrame();
            steps.push_back(std::exchange(fetchers.calls, {}));
        }
        return steps;
    }
    // For tests that check the order of calls but not the step in which each was made.
    static Lines Flat(const std::vector<Lines>& steps) {
        Lines out;
        for (auto& s : steps) out.insert(out.end(), s.begin(), s.end());
        return out;
    }

    RecordingFetchers fetchers;
    engine::GameObject* hero = nullptr;
};

TEST_F(MaterialClips, DissolveRunsBackwardsFromItsOffsetAndWritesOnlyTheTimeScaleWithCurvesOff) {
    auto* p = Load(GlobalTimeline(ClipItem("PlayerDissolve", R"("firetime": 0, "duration": 1, "reverseEffect": true,
        "timeOffset": 0.25, "dissolveRangeA": 1, "dissolveRangeB": 2)")));
    Clip<PlayerDissolve>(p)->target->set_Value(engine::ObjectRef(hero));
    Frame(0);
    Lines all = Flat(PlayThrough(p));
    // Set-up with the B values (reversed), the texture's scale and offset, the keyword.
    ASSERT_GE(all.size(), 6u);
    // The size check above has to end the test when it fails, since begin() + 6 would run past the
    // end of a shorter list.
    EXPECT_EQ(Lines(all.begin(), all.begin() + 6),
              (Lines{"float _DissolveRange 2", "float _DissolvePower 16", "float _DissolveGlow 1.25",
                     "color _DissolveColor 1 0 0 1", "vec4 _DissolveTex_ST 1 1 0 0", "macro DISSOLVE_ON on"}));
    // What lies between the six set-up calls and the final keyword switch. With the curves off,
    // only the time scale may appear here.
    Lines stays(all.begin() + 6, all.end() - 1);
    EXPECT_EQ(stays, (Lines{"float _DissolveTimeScale 0.75", "float _DissolveTimeScale 0.5625",
                            "float _DissolveTimeScale 0.375", "float _DissolveTimeScale 0.1875",
                            "float _DissolveTimeScale 0", "float _DissolveTimeScale 0"}));  // at 1, and the exit's
    EXPECT_EQ(all.back(), "macro DISSOLVE_ON off");
    // The clip has ended by now, so the reference it took on the glow must be given back.
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

TEST_F(MaterialClips, DissolveAndHighlightCurvesAndTheGlowReferenceTheyHold) {
    // Linear 0..1 curves: the lerps follow the clip's time.
    const std::string curve = R"({"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]})";
    auto* p = Load(GlobalTimeline(ClipItem(
        "PlayerDissolve",
        R"("firetime": 0, "duration": 1, "applyDissolvePowerCurve": true,
            "dissolvePowerA": 0, "dissolvePowerB": 8, "dissolvePowerCurve": )" +
            curve + R"(, "applyDissloveColorCurve": true, "dissloveColorB": [0, 0, 1, 1], "dissloveColorCurve": )" +
            curve)));
    Clip<PlayerDissolve>(p)->target->set_Value(engine::ObjectRef(hero));
    Frame(0);
    // Three steps end at 0.75, inside the 1 s clip, so the glow reference is still held and Stop
    // below has something to release.
    std::vector<Lines> steps = PlayThrough(p, 3);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 1);
    // Halfway, the power is the middle of 0 and 8, and the colour is the middle of the default red
    // and the given blue.
    Lines mid = steps[2];  // the stay at 0.5
    EXPECT_EQ(mid,
              (Lines{"float _DissolvePower 4", "color _DissolveColor 0.5 0 0.5 1", "float _DissolveTimeScale 0.5"}));
    p->Stop();
    // PlayThrough emptied the list, so this is all that Stop wrote: the keyword goes off and no
    // value is written again.
    EXPECT_EQ(fetchers.calls, (Lines{"macro DISSOLVE_ON off"}));
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

// The glow reference is counted apart from the setters. It is taken on entry and returned on exit
// even where the clip has nothing to write to, so the count stays balanced.
TEST_F(MaterialClips, ATargetWithoutSettersOrRendererOnlyTakesAndReleasesTheGlowReference) {
    auto* p = Load(GlobalTimeline(ClipItem("PlayerDissolve", R"("firetime": 0, "duration": 1)")));
    auto* other = engine::GameObject::Create("no setters");
    Clip<PlayerDissolve>(p)->target->set_Value(engine::ObjectRef(other));
    // The clip starts at 0, so Play alone enters it, before any frame has run.
    p->Play();
    EXPECT_EQ(render::ScreenGlow::RefCount(), 1);
    p->Goto(1.5f);
    Frame();
    EXPECT_TRUE(fetchers.calls.empty());
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

TEST_F(MaterialClips, ADissolveWithoutLengthIsAtItsEndAndARendererTargetGetsItsOwnMaterialInstance) {
    // The material gets a bare pointer to the shader. Declared first, the shader is destroyed
    // last.
    auto shader = engine::Shader::Parse("shader Test/Actor\npass P\n", "actor.shader");
    engine::Material shared(shader.get());
    auto* body = engine::GameObject::Create("body");
    auto* r = body->AddComponent<engine::MeshRenderer>();
    r->set_sharedMaterial(&shared);
    auto* p = Load(GlobalTimeline(ClipItem("PlayerDissolve", R"("firetime": 0.5, "duration": 0, "timeOffset": 0.5)")));
    Clip<PlayerDissolve>(p)->target->set_Value(engine::ObjectRef(body->transform()));  // a component names its node
    p->Play();
    p->Goto(0.5f);
    Frame();
    engine::Material* own = r->material();
    // Asking the renderer for its material gives an instance of its own. The clip must write
    // there, because the shared material may be used by other renderers.
    ASSERT_NE(own, &shared);
    EXPECT_FLOAT_EQ(own->GetFloat(render::ShaderIDs::DissolveTimeScale), 1.0f);  // u = 1, never 0/0
    // The item gives no range, so this pins the clip's default.
    EXPECT_FLOAT_EQ(own->GetFloat(render::ShaderIDs::DissolveRange), 2.8f);
    EXPECT_FALSE(own->IsKeywordEnabled("DISSOLVE_ON"));  // off again at its exit
    // The write went to the instance and left the shared material without the property.
    EXPECT_FALSE(shared.HasProperty(render::ShaderIDs::DissolveTimeScale));
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

// The edge parameters are packed into one vector: glow intensity in x, edge size in y, and the
// last two of highlightParams in z and w. The zeros given for its first two don't reach the
// output.
TEST_F(MaterialClips, HighlightFollowsItsCurvesAndKeepsItsSettersOverAnExit) {
    const std::string curve = R"({"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]})";
    auto* p = Load(GlobalTimeline(ClipItem("PlayerHighlightEdge", R"("firetime": 0, "duration": 1,
        "colorA": [0, 0, 0, 1], "applyColorCurve": true, "colorCurve": )" +
                                                                  curve + R"(,
        "glowIntensityA": 2, "glowIntensityB": 4, "applyIntensityCurve": true, "glowIntensityCurve": )" +
                                                                  curve + R"(,
        "edgeSizeA": 3, "highlightParams": [0, 0, 7, 8])")));
    auto* clip = Clip<PlayerHighlightEdge>(p);
    clip->target->set_Value(engine::ObjectRef(hero));
    // Five steps end at 1.25. At exactly 1 the clip is still inside, so its exit shows up in
    // steps[5].
    std::vector<Lines> steps = PlayThrough(p, 5);
    // The colour and parameters appear twice because the entry writes them and the first stay, in
    // the same tick, writes them again.
    EXPECT_EQ(steps[0],
              (Lines{"macro HIGHLIGHT_EDGE_ON on", "color _HighlightColor 0 0 0 1", "vec4 _HighlightEdgeParams 2 3 7 8",
                     "color _HighlightColor 0 0 0 1", "vec4 _HighlightEdgeParams 2 3 7 8"}));
    // At 0.5 the intensity is halfway from 2 to 4, so x is 3, and the colour is halfway from black
    // to the default white.
    EXPECT_EQ(steps[2], (Lines{"color _HighlightColor 0.5 0.5 0.5 1", "vec4 _HighlightEdgeParams 3 3 7 8"}));
    // The exit writes the end values once more before it switches the keyword off.
    EXPECT_EQ(steps[5], (Lines{"color _HighlightColor 1 1 1 1", "vec4 _HighlightEdgeParams 4 3 7 8",
                               "macro HIGHLIGHT_EDGE_ON off"}));
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
    // Exit and stop differ here: playback may run back into the clip after an exit, while Stop
    // drops the setters.
    EXPECT_TRUE(clip->setters.setMacro);  // kept for a reverse pass
    p->Stop();
    EXPECT_FALSE(clip->setters.setMacro);
}

// White leaves a tint unchanged and black adds nothing, so these are the neutral colours. The two
// lengths, 1 and 1.5, make one clip end by its exit and the other by Stop.
TEST_F(MaterialClips, TintAndAddColourLeaveWhiteAndBlackAtEveryEnd) {
    auto* p = Load(GlobalTimeline(
        ClipItem("PlayerTintColor", R"("firetime": 0, "duration": 1, "color": [1, 0, 0, 1])") + "," +
        R"({"id": 11, "name": "add", "components": [{"type": "PlayerAddColor", "fields": {"firetime": 0, "duration": 1.5, "color": [0, 0.5, 0, 1]}}]})"));
    Clip<PlayerTintColor>(p)->target->set_Value(engine::ObjectRef(hero));
    Clip<PlayerAddColor>(p)->target->set_Value(engine::ObjectRef(hero));
    // The last step is at 1.25, after the tint's end at 1 and before the add colour's at 1.5.
    std::vector<Lines> steps = PlayThrough(p, 5);
    EXPECT_EQ(steps[0], (Lines{"tint 1 0 0 1", "add 0 0.5 0 1"}));
    // The add colour is inside its span here, yet writes nothing: it sets its colour on entry and
    // doesn't repeat it in this step.
    EXPECT_EQ(steps[5], (Lines{"tint 1 1 1 1"}));  // the tint's exit
    p->Stop();  // the add colour is still inside: stopping leaves its neutral colour too
    EXPECT_EQ(fetchers.calls, (Lines{"add 0 0 0 1"}));
}

// Tiling off and offset on keeps the material's own tiling; the block the clip found is put back.
TEST_F(MaterialClips, MaterialModifierAnimatesTheOffsetOverTheRenderersBlockAndRestoresIt) {
    auto shader = engine::Shader::Parse("shader Test/Actor\npass P\n", "actor.shader");
    engine::Material shared(shader.get());
    // An uneven tiling, so that the default of 1, 1 or swapped axes would show in the result.
    shared.set_mainTextureScale(engine::Vector2(3, 4));
    const std::string text = R"({"format": "vantor-prefab", "version": 1, "name": "T", "objects": [
      {"id": 1, "name": "T", "components": [{"type": "DirectorPlayer", "fields": {"autoPlay": false, "duration": 2, "stopMethod": "Nothing"}}],
       "children": [
        {"id": 2, "name": "Actor", "components": [{"type": "DirectorActorGroup"}], "children": [
          {"id": 3, "name": "Track", "components": [{"type": "DirectorActorTrack"}], "children": [
            {"id": 4, "name": "mod", "components": [{"type": "MaterialModifier", "fields": {"firetime": 0, "duration": 1, "restore": true,
              "offset": true, "offsetX": {"sValue": {"type": "Curve", "curve1": {"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}}},
              "propertyDatas": [{"name": "_Glow", "type": "Float", "floatValue": {"sValue": {"value": 5}}},
                                {"name": "_Edge", "type": "Color", "colorValue": {"sValue": {"value": [1, 0, 0, 1]}}},
                                {"name": "_Skip", "type": 9}]}}]}
          ]}]}]}]})";
    auto* p = Load(text);
    auto* body = engine::GameObject::Create("body");
    auto* r = body->AddComponent<engine::MeshRenderer>();
    r->set_sharedMaterial(&shared);
    engine::MaterialPropertyBlock before;
    // Marks the block that was there before the clip, to show that it is built upon during the
    // clip and returned afterwards.
    before.SetFloat(engine::Shader::PropertyToID("_Before"), 1);
    r->SetPropertyBlock(before);
    // The body isn't part of the prefab text, so the group's target is filled in by hand. This and
    // the Refresh come before Play.
    p->gameObject()->GetComponentInChildren<DirectorActorGroup>(true)->TargetAgent()->set_Object(body->transform());
    p->Refresh();
    p->Play();
    p->Goto(0.5f);
    Frame();
    engine::MaterialPropertyBlock now;
    r->GetPropertyBlock(now);
    engine::Vector4 st = now.GetVector(engine::Shader::PropertyToID("_MainTex_ST"));
    // The vector holds the tiling in x and y and the offset in z and w: 3 and 4 from the material,
    // 0.5 from the curve halfway through the clip, and 0 for the offset that has no curve.
    EXPECT_EQ(st, engine::Vector4(3, 4, 0.5f, 0));
    EXPECT_FLOAT_EQ(now.GetFloat(engine::Shader::PropertyToID("_Glow")), 5);
    EXPECT_EQ(now.GetVector(engine::Shader::PropertyToID("_Edge")), engine::Vector4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(now.GetFloat(engine::Shader::PropertyToID("_Before")), 1);  // built on the block it found
    // The values live in the renderer's block, so the shared material must not gain them.
    EXPECT_FALSE(shared.HasProperty(engine::Shader::PropertyToID("_Glow")));
    p->Goto(1.5f);
    Frame();
    r->GetPropertyBlock(now);
    EXPECT_FLOAT_EQ(now.GetFloat(engine::Shader::PropertyToID("_Before")), 1);
    EXPECT_FALSE(now.values().Find(engine::Shader::PropertyToID("_Glow")));  // the saved block is back
    // Stopping while inside restores to no block at all.
    p->Goto(0.5f);
    // Going back from 1.5 to 0.5 enters the clip again from its far end, which puts a block on the
    // renderer once more.
    Frame();
    EXPECT_TRUE(r->HasPropertyBlock());
    p->Stop();
    // Unlike the exit above, which brought the saved block back, Stop leaves none, so _Before is
    // gone too.
    EXPECT_FALSE(r->HasPropertyBlock());
}

}  // namespace
}  // namespace directortest
