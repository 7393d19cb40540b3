// Screen effect clips: scene darkening through the host's shared BlackScene, the motion blur's
// strength, and the keyed Refresh calls of the main camera's named image effects.
#include "DirectorFixture.h"
#include "assets/CameraManager.h"
#include "director/library/ScreenEffectClips.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/RenderPipelineCore.h"
#include "render/Shaders.h"
#include "support/NullAssetsServices.h"

namespace directortest {
namespace {

using engine::Color;
using render::BlackScene;
using render::RenderPipelineCore;

// A timeline of the given clips on one global track ({"type", "name", firetime, duration}).
struct ClipSpec {
    // The type becomes the component type in the JSON and the name becomes the object's name,
    // which Clip() later uses to find the clip again.
    const char* type;
    const char* name;
    float firetime, duration;
};
// Ids count up from 10 because the fixed objects around the clips already use 1 to 3. Each spec
// becomes its own object with one component, so {"BlackSceneEffect", "first", 0, 1} yields object
// 10 called "first". Names and types are pasted in unescaped and must not contain quotes or
// backslashes.
std::string Timeline(std::initializer_list<ClipSpec> clips) {
    std::string items;
    int id = 10;
    for (const ClipSpec& c : clips) {
        // The comma goes in front of each item but the first, so the list has no trailing comma,
        // which JSON forbids.
        if (!items.empty()) items += ",";
        items += R"({"id": )" + std::to_string(id++) + R"(, "name": ")" + c.name + R"(", "components": [{"type": ")" +
                 c.type + R"(", "fields": {"firetime": )" + std::to_string(c.firetime) + R"(, "duration": )" +
                 std::to_string(c.duration) + "}}]}";
    }
    // With autoPlay off, a test can still set clip fields between Load and Play. The length of 3 s
    // leaves room after the latest clip end used here, which is 2 s.
    return R"({"format": "vantor-prefab", "version": 1, "name": "Screen", "objects": [
      {"id": 1, "name": "Screen", "components": [{"type": "DirectorPlayer", "fields": {
          "autoPlay": false, "duration": 3, "stopMethod": "Nothing"}}], "children": [
        {"id": 2, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
          {"id": 3, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [)" +
           items + "]}]}]}]}";
}

// An image effect that records its Refresh calls.
struct CountingEffect : assets::ImageEffect {
    using ImageEffect::ImageEffect;
    std::vector<std::pair<int, float>> calls;
    void Refresh(int key, float value) override { calls.emplace_back(key, value); }
    void OnRenderImage(engine::RenderTexture*, engine::RenderTexture*) override {}
    // Each match adds 1, since a true comparison converts to 1. Floats are compared exactly, which
    // works for values such as 0.5, 1 and -1 that have an exact binary form.
    int Count(int key, float value) const {
        int n = 0;
        for (auto& c : calls) n += c.first == key && c.second == value;
        return n;
    }
};

class ScreenEffectClipsTest : public DirectorFixture {
protected:
    // The order matters: mainCamera is set before Prepare() runs, and the blur shader is cached
    // before the PostProcessCore is added. The closing Frame() runs one frame over the finished
    // setup before a test loads its timeline.
    void SetUp() override {
        DirectorFixture::SetUp();
        engine::GameObject* m = engine::GameObject::Create("Main");
        m->AddComponent<engine::Camera>();
        manager = m->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        blurShader = engine::Shader::Parse("shader Hidden/PostProcess/ScreenMotionBlur\npass P0\n", "pp.shader");
        // The cache is handed a raw pointer, so the blurShader member has to keep the shader alive
        // while the test runs.
        render::Shaders::Cache(blurShader.get());
        host = m->AddComponent<render::PostProcessCore>();
        Frame();
    }
    // Frames of 1/20 s until the timeline has reached `t`.
    void RunTo(DirectorPlayer* p, float t) {
        // The limit of 400 frames, 20 s of play, ends the loop even if the player has stopped and
        // its time no longer advances. The time reached may lie up to one step past `t`, so tests
        // pick times well away from clip edges.
        for (int i = 0; i < 400 && p->PlaybackTime() < t; ++i) Frame(0.05);
    }
    template <class T>
    T* Clip(DirectorPlayer* p, const char* name) {
        // The path repeats the object names written by Timeline(), so this only finds clips of
        // players loaded from that text.
        return Child(p->gameObject(), std::string("Global/Track/") + name)->GetComponent<T>();
    }

    vantor::testing::NullAssetsServices assetsServices;
    std::unique_ptr<engine::Shader> blurShader;
    // Both pointers are plain observers of components on the "Main" object that SetUp() creates.
    assets::CameraManager* manager = nullptr;
    render::PostProcessCore* host = nullptr;
};

// The spans are 0 to 1 and 0.5 to 2, so the four stops see the first clip alone, both, the second
// alone, and neither.
TEST_F(ScreenEffectClipsTest, TwoDarkeningClipsShareOneBlackScene) {
    DirectorPlayer* p =
        Load(Timeline({{"BlackSceneEffect", "first", 0, 1}, {"BlackSceneEffect", "second", 0.5f, 1.5f}}));
    // Two different greys show which clip wrote the tint last.
    Clip<BlackSceneEffect>(p, "first")->colorA = Color(0.2f, 0.2f, 0.2f, 1);
    Clip<BlackSceneEffect>(p, "second")->colorA = Color(0.6f, 0.6f, 0.6f, 1);
    p->Play();
    RunTo(p, 0.25f);
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(0.2f, 0.2f, 0.2f, 1));  // no curve: colorA throughout
    RunTo(p, 0.75f);
    EXPECT_EQ(BlackScene::RefCount(), 2);
    // The second clip holds the very object the host hands out, so the clips share one effect and
    // the reference count tracks how many are using it.
    EXPECT_EQ(host->GetEffect<BlackScene>(false), Clip<BlackSceneEffect>(p, "second")->effectBlackScene.get());
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(0.6f, 0.6f, 0.6f, 1));
    RunTo(p, 1.25f);
    // The first has ended: it wrote white, though the second still holds its reference.
    EXPECT_EQ(BlackScene::RefCount(), 1);
    // White stays although the second clip is still running: without a curve it does not write its
    // 0.6 grey again on each stay.
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(1, 1, 1, 1));
    EXPECT_TRUE(host->GetEffect<BlackScene>(false)->enabled);
    RunTo(p, 2.1f);
    EXPECT_EQ(BlackScene::RefCount(), 0);
    // Dropping the last reference disables the effect but leaves it on the host, where GetEffect
    // still finds it.
    EXPECT_FALSE(host->GetEffect<BlackScene>(false)->enabled);
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(1, 1, 1, 1));
}

TEST_F(ScreenEffectClipsTest, CurvesOfTheDarkeningAndTheBlur) {
    DirectorPlayer* p = Load(Timeline({{"BlackSceneEffect", "dark", 0, 2}, {"ScreenMotionBlurEffect", "blur", 0, 2}}));
    auto* dark = Clip<BlackSceneEffect>(p, "dark");
    dark->colorA = Color(0, 0, 0, 1);
    dark->colorB = Color(1, 0.5f, 0, 1);
    dark->applyCurve = dark->reverseColor = true;
    // Two keys with slope 1 make a straight line from 0 to 1, so the wanted colours below are
    // plain linear blends of colorA and colorB.
    dark->colorCurve->AddKey(engine::Keyframe(0, 0, 1, 1));
    dark->colorCurve->AddKey(engine::Keyframe(1, 1, 1, 1));
    auto* blur = Clip<ScreenMotionBlurEffect>(p, "blur");
    blur->strengthA = 0.3f;
    blur->strengthB = 0.9f;
    blur->centerSize = 0.25f;
    blur->applyCurve = true;  // with an empty curve
    // Both clips start at 0, so Play() alone enters them and their effects can be read without
    // running a frame.
    p->Play();
    render::BlackScene* b = dark->effectBlackScene.get();
    ASSERT_NE(b, nullptr);
    struct Case {
        float selfTime;
        Color want;
    };
    // With reverseColor the 2 s span runs from A to B and back, reaching B at 1. Self time 0.5 is
    // halfway up the first leg, giving (0.5, 0.25, 0). Going from 2 back to 0.5 also shows that
    // the colour depends on the self time passed in and not on the previous call.
    for (Case c : {Case{0, Color(0, 0, 0, 1)}, Case{1, Color(1, 0.5f, 0, 1)}, Case{2, Color(0, 0, 0, 1)},
                   Case{0.5f, Color(0.5f, 0.25f, 0, 1)}}) {
        dark->OnStay(c.selfTime);
        EXPECT_EQ(b->OccColor, c.want) << c.selfTime;
    }
    render::ScreenMotionBlur* m = blur->effectMotionBlur.get();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Enabled());
    EXPECT_FLOAT_EQ(m->Range, 0.25f);
    blur->OnStay(1);
    // An empty curve leaves the strength at strengthA, with nothing of the 0.9 mixed in.
    EXPECT_FLOAT_EQ(m->Strength, 0.3f);
    blur->duration = 0;  // no length: read at the end, never 0/0
    blur->OnStay(0);
    EXPECT_FLOAT_EQ(m->Strength, 0.3f);
    p->Stop();
    // The clip drops its own reference on stop, so the effect is checked through the pointer taken
    // earlier.
    EXPECT_FALSE(m->Enabled());
    EXPECT_EQ(blur->effectMotionBlur.get(), nullptr);
    EXPECT_EQ(BlackScene::RefCount(), 0);
}

TEST_F(ScreenEffectClipsTest, ImageEffectClipsMatchEveryStartWithOneEnd) {
    // The test keeps its own shared pointer, so the recorded calls can still be read after the
    // manager has removed the effect.
    auto gray = std::make_shared<CountingEffect>("CameraGray");
    manager->AddImageEffect(gray);
    DirectorPlayer* p = Load(Timeline({{"ScreenGray", "gray", 0, 1}, {"CameraCentreBlur", "centre", 0, 1}}));
    Clip<ScreenGray>(p, "gray")->scale->set_Value(0.5f);
    p->Play();
    RunTo(p, 0.5f);
    // Key 2 carries the start as 1 and the end as -1, while key 1 carries the scale on each stay.
    EXPECT_EQ(gray->Count(2, 1), 1);
    EXPECT_GE(gray->Count(1, 0.5f), 2);  // every stay
    RunTo(p, 1.5f);  // exited
    EXPECT_EQ(gray->Count(2, -1), 1);
    p->Stop();  // stopping after the exit sends no second end
    EXPECT_EQ(gray->Count(2, -1), 1);
    EXPECT_EQ(Clip<CameraCentreBlur>(p, "centre")->imageEffectCahce, nullptr);  // no "CentreBlur": nothing called

    // A disabled effect is not started, so never ended either; one removed from the chain is
    // no longer reached.
    gray->calls.clear();
    gray->IsEnabled = false;
    p->Play();
    RunTo(p, 0.5f);
    p->Stop();
    EXPECT_TRUE(gray->calls.empty());
    gray->IsEnabled = true;
    p->Play();
    // Play() has already sent the start, as the clip fires at 0. Removing the effect now means the
    // end from Stop() finds nothing, which leaves one start and no end. The disabled run recorded
    // nothing, so these counts belong to this run alone.
    manager->RemoveImageEffect("CameraGray");
    RunTo(p, 0.5f);
    p->Stop();
    EXPECT_EQ(gray->Count(2, 1), 1);
    EXPECT_EQ(gray->Count(2, -1), 0);
}

}  // namespace
}  // namespace directortest
