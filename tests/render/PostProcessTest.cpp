// The post-process host on the main camera through the forward pipeline, read back from the
// recording device's trace: glow pyramid, refraction, the image-effect chain, grading tables,
// exposure, darkening, motion blur and the ghost-shadow hook.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/RenderDevice.h"
#include "engine/runtime/Application.h"
#include "engine/player/Player.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "render/ForwardRenderPipeline.h"
#include "render/PostProcessEffects.h"
#include "render/RenderStates.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"

using namespace vantor;
using namespace vantor::engine;
using namespace vantor::render;

namespace {

struct Draw {
    int width, height, pass;
    const TraceRecord* record;
};

// Sets a 1280 by 720 screen, from which the expected sizes below follow, and owns the pipeline
// asset and the shaders for the length of one test.
class PostProcess : public pipelinetest::PipelineFixture {
protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        Screen::SetResolution(1280, 720);
        asset = std::make_unique<RenderPipelineCoreAsset>();
        GraphicsSettings::set_renderPipelineAsset(asset.get());
    }
    void TearDown() override {
        // The settings were given a bare pointer, so it is cleared before the asset is freed.
        GraphicsSettings::set_renderPipelineAsset(nullptr);
        RenderDevice::capabilities() = RenderDevice::Capabilities();
        asset.reset();
        shaders.clear();
        PipelineFixture::TearDown();
    }
    // Builds shader text with the wanted number of empty passes; passes = 2 gives a "shader" line,
    // then "pass P0" and "pass P1". The pass count matters because the effects draw by pass index.
    void AddShader(const std::string& name, int passes) {
        std::string text = "shader " + name + "\n";
        for (int i = 0; i < passes; ++i) text += "pass P" + std::to_string(i) + "\n";
        shaders.push_back(Shader::Parse(text, "pp.shader"));
        // The cache is handed a bare pointer while the shaders vector keeps ownership, so the
        // shader lives until TearDown.
        Shaders::Cache(shaders.back().get());
    }
    // Without refraction the start-up of the host meets a shader it cannot find, which one test
    // relies on.
    void AllShaders(bool withRefract = true) {
        AddShader("Hidden/PostProcess/S_PostProcess_ScreenGlow", 3);
        if (withRefract) AddShader("Hidden/PostProcess/ScreenRefract", 1);
        AddShader("Hidden/PostProcess/ScreenLutify", 1);
        AddShader("Hidden/PostProcess/AutoExposure", 3);
        AddShader("Hidden/PostProcess/ScreenMotionBlur", 1);
    }
    // The main camera with its manager and a host; the first frame starts the host.
    PostProcessCore* MakeHost() {
        GameObject* m = GameObject::Create("Main");
        main = m->AddComponent<Camera>();
        auto* manager = m->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        // Effects added by the host's start-up are there only after a Frame, so tests run one
        // before they look those up.
        return m->AddComponent<PostProcessCore>();
    }
    // Advances the clock by a thirtieth of a second and lets the player run the whole frame,
    // rendering included.
    void Frame() {
        clock->Advance(1.0 / 30);
        player.RunFrame();
    }
    const Material* SheetMaterial(const char* shader) {
        return PostProcessPropertySheet::GetSheet(std::string(shader))->Material();
    }
    // Lists the frame's mesh draws with this shader's sheet material, in the order they were
    // recorded. The pointer comparison works because GetSheet returns the same sheet for the same
    // name. A shader that was not added makes GetSheet throw.
    std::vector<Draw> DrawsOf(const char* shader) {
        const Material* mat = SheetMaterial(shader);
        std::vector<Draw> out;
        for (const TraceRecord& r : RenderDevice::trace().records())
            if (r.kind == TraceKind::DrawMesh && r.material == mat)
                out.push_back({r.colors[0].width, r.colors[0].height, r.pass, &r});
        return out;
    }
    // Gives the value as it was for that draw, or -1 in all four parts when nothing was bound, so
    // a missing value fails the comparison instead of passing as zero.
    Vector4 Value(const Draw& d, int id) {
        const ShaderValue* v = RenderDevice::trace().Value(*d.record, id);
        return v ? v->AsVector() : Vector4(-1, -1, -1, -1);
    }
    const Texture* TextureValue(const Draw& d, int id) {
        const ShaderValue* v = RenderDevice::trace().Value(*d.record, id);
        return v ? v->texture : nullptr;
    }
    // Lists the names of the samples opened in the frame, in order; an empty list means no effect
    // opened one.
    std::vector<std::string> Samples() {
        std::vector<std::string> out;
        for (const TraceRecord& r : RenderDevice::trace().records())
            if (r.kind == TraceKind::BeginSample) out.push_back(RenderDevice::NameOf(r.sampleName));
        return out;
    }
    // The cast is unchecked, so it holds only while the installed asset creates a
    // ForwardRenderPipeline.
    ForwardRenderPipeline* pipeline() const {
        return static_cast<ForwardRenderPipeline*>(RenderPipelineCore::Instance());
    }

    std::vector<std::unique_ptr<Shader>> shaders;
    std::unique_ptr<RenderPipelineCoreAsset> asset;
    Camera* main = nullptr;
    Player player;
};

TEST_F(PostProcess, GlowBuildsTheQuarterSizePyramidCombinesOntoMainAndClearsTheGlowTarget) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    ScreenGlow::AddRef();
    Frame();
    ASSERT_EQ(PostProcessCore::Instance(), host);
    std::vector<Draw> d = DrawsOf("Hidden/PostProcess/S_PostProcess_ScreenGlow");
    // Twelve draws: two blur directions on each of four levels, three steps back up, and one
    // combine.
    ASSERT_EQ(d.size(), 4u * 2 + 3 + 1);
    // The first level is a quarter of 1280 by 720, and the others halve it with whole-number
    // division, so 45 becomes 22.
    const int sizes[4][2] = {{320, 180}, {160, 90}, {80, 45}, {40, 22}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            const Draw& x = d[size_t(i * 2 + k)];
            EXPECT_EQ(x.width, sizes[i][0]);
            EXPECT_EQ(x.height, sizes[i][1]);
            EXPECT_EQ(x.pass, 0);
            // The w part grows by 0.25 per level, from 0 to 0.75, and x is 1 for the first of the
            // two draws and 0 for the second.
            EXPECT_FLOAT_EQ(Value(x, ShaderIDs::BlurDir).w, i * 0.25f) << i << k;  // each draw keeps its own value
            EXPECT_FLOAT_EQ(Value(x, ShaderIDs::BlurDir).x, k == 0 ? 1.0f : 0.0f);
        }
    EXPECT_EQ(d[1].record->colors[0].texture->width(), 320);
    for (int i = 8; i < 11; ++i) EXPECT_EQ(d[size_t(i)].pass, 1);
    EXPECT_EQ(d[8].width, 80);  // level 3 up into level 2
    EXPECT_EQ(d[11].pass, 2);
    EXPECT_EQ(d[11].record->colors[0].texture, pipeline()->GetRenderTexture(eRenderTarget::Main));
    EXPECT_EQ(TextureValue(d[11], ShaderIDs::BloomTex0), pipeline()->GetRenderTexture(eRenderTarget::Glow));
    // The glow target was the combine's input; afterwards it must show a clear to transparent
    // black with no draw on top.
    const TargetContent* glow = RenderDevice::trace().Shows(pipeline()->GetRenderTexture(eRenderTarget::Glow));
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->cleared);
    EXPECT_EQ(glow->clearColor, Color(0, 0, 0, 0));
    EXPECT_TRUE(glow->records.empty());

    // A steady screen reuses the same cached targets.
    int64_t made = RenderDevice::counters().targetsMade;
    Frame();
    EXPECT_EQ(RenderDevice::counters().targetsMade, made);
}

// Covers the reference count and the size limit. A 64 by 1000 screen draws nothing, so a large
// height does not make up for a width of 64, while 65 by 65 gives the full twelve draws.
TEST_F(PostProcess, GlowNeedsAReferenceAndASideAbove64Pixels) {
    struct Case {
        int w, h, refs;
        size_t draws;
    };
    AllShaders();
    MakeHost();
    for (Case c : {Case{1280, 720, 0, 0}, Case{64, 1000, 1, 0}, Case{65, 65, 1, 12}, Case{1280, 720, 1, 12}}) {
        Screen::SetResolution(c.w, c.h);
        // The count is static and would carry over from the round before.
        ScreenGlow::ClearRef();
        for (int i = 0; i < c.refs; ++i) ScreenGlow::AddRef();
        ScreenGlow::AddRef();
        ScreenGlow::RemoveRef();  // balanced pairs leave the count as it was
        Frame();
        auto d = DrawsOf("Hidden/PostProcess/S_PostProcess_ScreenGlow");
        EXPECT_EQ(d.size(), c.draws) << c.w << "x" << c.h;
        if (c.w == 65 && !d.empty()) {
            // 65 / 4 is 16, then 8, 4 and 2; draw 6 is the first one of the fourth level.
            EXPECT_EQ(d[0].width, 16);
            EXPECT_EQ(d[6].width, 2);
        }
    }
}

TEST_F(PostProcess, RefractionSwapsMainOnlyWithARefractionTargetAndACount) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    Frame();
    ASSERT_NE(host->GetEffect<ScreenRefract>(false), nullptr);
    // The effect counts as enabled even at a count of zero; it is the count that decides whether
    // its stage runs.
    EXPECT_TRUE(ScreenRefract::EnabledEffect());
    EXPECT_TRUE(DrawsOf("Hidden/PostProcess/ScreenRefract").empty());  // no count: no stage
    ScreenRefract::AddRef();
    Frame();
    auto d = DrawsOf("Hidden/PostProcess/ScreenRefract");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(TextureValue(d[0], ShaderIDs::RefractTexture), nullptr);
    // The draw's target became the main target.
    EXPECT_EQ(d[0].record->colors[0].texture, pipeline()->GetRenderTexture(eRenderTarget::Main));

    // Without a refraction target the effect records nothing itself.
    CommandBuffer buffer;
    PostProcessContext* ctx = host->GetContext(eCameraRenderEvent::RefractTransparent);
    // The context gets a private buffer, so whatever it holds after Render was recorded by this
    // one call.
    ctx->Set(main, &buffer);
    host->GetEffect<ScreenRefract>(false)->Render(*ctx, 0);
    EXPECT_TRUE(buffer.commands().empty());
}

// HDR is added before AutoExposure, yet the samples below show exposure first and HDR third, so
// the order comes from sorting and not from the order of adding.
TEST_F(PostProcess, ImageEffectsRunInSortOrderAndExposureCarriesLuminanceBetweenFrames) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    // Exposure and HDR arrive only as authored entries.
    host->AddAuthoredEffect(std::make_unique<HDR>());
    host->AddAuthoredEffect(std::make_unique<AutoExposure>());
    auto strip = std::make_unique<Texture2D>(256, 16);
    Frame();
    // Lookup by enum value gives null for HDR even with creation asked for, while lookup by type
    // finds the authored entry.
    EXPECT_EQ(host->GetEffect(ePostProcessEffect::HDR, true), nullptr);
    EXPECT_NE(host->GetEffect(&HDR::StaticType(), false), nullptr);
    std::vector<Draw> e = DrawsOf("Hidden/PostProcess/AutoExposure");
    ASSERT_EQ(e.size(), 6u);
    // The luminance chain starts at 512, halves once to 256, then shrinks by four per draw down to
    // a single pixel.
    const int sides[6] = {512, 256, 64, 16, 4, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[size_t(i)].width, sides[i]);
    EXPECT_EQ(e[5].pass, 2);
    EXPECT_EQ(TextureValue(e[5], ShaderIDs::LumTex), nullptr);  // the host's first exposure frame
    // Kept from the first frame to check below that the second frame's last exposure draw reads
    // this same texture as its input.
    RenderTexture* lum = host->LuminanceTexture;
    ASSERT_NE(lum, nullptr);
    EXPECT_EQ(lum->format(), RenderTextureFormat::RFloat);

    // The effect is given a bare pointer, so strip has to outlive the frame that follows.
    host->GetEffect<ScreenLutify>(true)->lookupTexture = strip.get();
    host->GetEffect<ScreenMotionBlur>(true);
    Frame();
    std::vector<std::string> s = Samples();
    EXPECT_EQ(
        s, (std::vector<std::string>{"Auto Exposure Render", "ScreenMotionBlur Render", "HDR Render", "ScreenLutify"}));
    e = DrawsOf("Hidden/PostProcess/AutoExposure");
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(TextureValue(e[5], ShaderIDs::LumTex), lum);
    EXPECT_NE(host->LuminanceTexture, nullptr);
    int released = 0;
    // The comparison adds 1 for a release record and 0 for others.
    for (const TraceRecord& r : RenderDevice::trace().records()) released += r.kind == TraceKind::ReleaseTemporary;
    EXPECT_EQ(released, 5);  // the five chain temporaries go back each frame
}

TEST_F(PostProcess, TwoAuthoredEntriesOfOneTypeBothRenderAndRemovalUnregisters) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    // The names have to be in place before the first Frame, when the host starts and turns them
    // into effects.
    host->authoredEffects = {"AutoExposure", "AutoExposure"};
    Frame();
    ASSERT_EQ(host->GetEffects().size(), 5u);  // two authored entries, then refraction, glow, ghost
    // Lookup by type returns the first of the two equal entries.
    EXPECT_EQ(host->GetEffect(&AutoExposure::StaticType(), false), host->GetEffects()[0]);
    // Two exposure effects of six draws each.
    EXPECT_EQ(DrawsOf("Hidden/PostProcess/AutoExposure").size(), 12u);

    ScreenGlow::AddRef();
    // The reference taken just above is still held, so the event going quiet is due to the removal
    // and not to the count.
    host->RemoveEffect<ScreenGlow>();
    EXPECT_EQ(host->GetEffect<ScreenGlow>(false), nullptr);
    EXPECT_FALSE(host->HasCameraEventRender(eCameraRenderEvent::AfterForwardAlpha));
    PostProcessEffect* ghost = host->GetEffect<GlostShadow>(false);
    host->RemoveAllEffects();
    EXPECT_TRUE(host->GetEffects().empty());
    EXPECT_EQ(ghost->Core(), host);  // left set
    Frame();
    EXPECT_TRUE(Samples().empty());
}

// Checks both ways to use a strip. With compatibility off, an N*N by N strip becomes a 3D table of
// side N; 256 by 15 does not fit that shape, so a message is logged and an identity table of side
// 16 is used. With compatibility on, the strip is sampled directly and the 3D table is dropped.
TEST_F(PostProcess, LookupStripsBecome3DTablesOrTheIdentity) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    Frame();
    ScreenLutify* lut = host->GetEffect<ScreenLutify>(true);
    ASSERT_NE(lut, nullptr);
    lut->forceCompatibility = false;
    lut->blendFactor = 0.75f;
    struct Case {
        int w, h, size;
    };
    for (Case c : {Case{256, 16, 16}, Case{1024, 32, 32}, Case{256, 15, 16}}) {
        auto strip = std::make_unique<Texture2D>(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) strip->SetPixel(x, y, Color(x / 1023.0f, y / 31.0f, 0.5f, 1));
        // Set afresh in each round before the Frame, since the effect still points at the strip
        // freed at the end of the round before.
        lut->lookupTexture = strip.get();
        Frame();
        ASSERT_NE(lut->lookupTexture3D, nullptr) << c.w;
        EXPECT_EQ(lut->lookupTexture3D->width(), c.size);
        int N = c.size;
        if (c.h != 15) {
            // Cell (x, y, z) is the strip's column z*N+x, row N-1-y from the bottom.
            Color want = strip->GetPixel(2 * N + 3, N - 1 - 5);
            // Cell (3, 5, 2) with N = 16 comes from column 2 * 16 + 3 = 35 and row 16 - 1 - 5 =
            // 10. Red follows the column and green the row, so a swapped axis or a missing flip
            // shows up.
            Color got = lut->lookupTexture3D->GetPixel(3, 5, 2);
            EXPECT_NEAR(got.r, want.r, 1 / 255.0f);
            EXPECT_NEAR(got.g, want.g, 1 / 255.0f);
        } else {
            EXPECT_EQ(Logged("ScreenLutify Lookup Texture can't convert 3d texture"), 1);
            // In the identity table a cell's colour is its index over 15: red is 15 / 15 = 1 and
            // blue is 3 / 15 = 0.2.
            EXPECT_NEAR(lut->lookupTexture3D->GetPixel(15, 0, 3).r, 1.0f, 1 / 255.0f);
            EXPECT_NEAR(lut->lookupTexture3D->GetPixel(15, 0, 3).b, 0.2f, 1 / 255.0f);
        }
        auto d = DrawsOf("Hidden/PostProcess/ScreenLutify");
        ASSERT_EQ(d.size(), 1u);
        Vector4 p = Value(d[0], ShaderIDs::LutifyParams);
        // Scale and offset move a colour from 0..1 onto texel centres. For N = 16 they are 0.9375
        // and 0.03125, so 0 lands on 0.03125 and 1 on 0.96875, the middles of the first and last
        // cells.
        EXPECT_FLOAT_EQ(p.x, (N - 1.0f) / N);
        EXPECT_FLOAT_EQ(p.y, 1.0f / (2 * N));
        EXPECT_FLOAT_EQ(p.w, 0.75f);
        EXPECT_TRUE(RenderDevice::trace().HasKeyword(*d[0].record, "LUT_3D_ON"));
    }
    // The default compatibility mode samples the strip itself.
    auto strip = std::make_unique<Texture2D>(256, 16);
    // The last strip of the loop is gone by now, so the new one must be set before the next Frame.
    lut->lookupTexture = strip.get();
    lut->forceCompatibility = true;
    Frame();
    auto d = DrawsOf("Hidden/PostProcess/ScreenLutify");
    ASSERT_EQ(d.size(), 1u);
    // For a 256 by 16 strip the parts are one over the width, one over the height, N - 1 = 15 and
    // the blend factor.
    EXPECT_EQ(Value(d[0], ShaderIDs::LutifyParams), Vector4(1 / 256.0f, 1 / 16.0f, 15, 0.75f));
    EXPECT_FALSE(RenderDevice::trace().HasKeyword(*d[0].record, "LUT_3D_ON"));
    EXPECT_EQ(lut->lookupTexture3D, nullptr);
    lut->lookupTexture = nullptr;
    Frame();
    EXPECT_TRUE(Samples().empty());  // no strip: not even the sample
}

// The strip fixture read with libpng into a texture (rows bottom up, as the engine keeps them).
std::unique_ptr<Texture2D> ReadStrip(const std::string& path) {
    png_image image{};
    // libpng refuses the read unless the version is filled in first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
    // Set between the two libpng calls: it asks for four bytes per pixel, and PNG_IMAGE_SIZE on
    // the next line depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, which the index below counts on.
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return nullptr;
    int w = int(image.width), h = int(image.height);
    auto t = std::make_unique<Texture2D>(w, h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[size_t(row * w + x) * 4];
            // Flips the rows: in an image 16 high, file row 0 goes to y = 15.
            t->SetPixel(x, h - 1 - row, Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f));
        }
    return t;
}

// "NN" then RRGGBBAA per cell, as tests/render/lut_reference.py writes them.
std::vector<std::string> ReadCells(const std::string& path) {
    // A file that cannot be opened gives an empty list, which then fails the comparison with the
    // table's cells.
    std::ifstream in(path);
    std::vector<std::string> cells;
    std::string line;
    // Skips the first line, which holds the size and not a cell.
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty()) cells.push_back(line);
    return cells;
}

// Writes each cell as eight hex digits in GetPixels order, so the table can be compared with the
// text files. Channels are expected in 0..1.
std::vector<std::string> CellsOf(const Texture3D& t) {
    std::vector<std::string> out;
    for (const Color& c : t.GetPixels()) {
        // Eight digits and the closing null.
        char buf[9];
        // Rounds to the nearest byte: 0.5 becomes 127.5, then 128, written as 80.
        auto b = [](float v) { return unsigned(std::lround(v * 255)); };
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", b(c.r), b(c.g), b(c.b), b(c.a));
        out.push_back(buf);
    }
    return out;
}

// Runs without the fixture, because converting a strip needs neither a host nor a pipeline here.
// The converted table is compared before ResetIdentityLut3D replaces it.
TEST(LookupTable, AConvertedStripAndTheIdentityMatchTheIndependentReference) {
    const std::string dir = std::string(VANTOR_SOURCE_DIR) + "/tests/render/data/";
    std::unique_ptr<Texture2D> strip = ReadStrip(dir + "lut_strip.png");
    ASSERT_NE(strip, nullptr);
    ScreenLutify lut;
    lut.lookupTexture = strip.get();
    ASSERT_TRUE(lut.ConvertTexture3D());
    EXPECT_EQ(CellsOf(*lut.lookupTexture3D), ReadCells(dir + "lut_strip_3d.txt"));
    lut.ResetIdentityLut3D();
    EXPECT_EQ(CellsOf(*lut.lookupTexture3D), ReadCells(dir + "lut_identity_16.txt"));
}

// Follows a scene component that feeds the grading effect: it brings the effect into being, writes
// its own blend again each frame, and switches the effect off when destroyed.
TEST_F(PostProcess, LutifyConfigPutsItsBlendBackEachFrame) {
    AllShaders();
    MakeHost();
    auto strip = std::make_unique<Texture2D>(256, 16);
    GameObject* g = GameObject::Create("Grade");
    auto* config = g->AddComponent<ScreenLutifyConfig>();
    config->lookupTexture = strip.get();
    config->blendFactor = 0.5f;
    Frame();
    ScreenLutify* lut = PostProcessCore::Instance()->GetEffect<ScreenLutify>(false);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->lookupTexture, strip.get());
    // A value set from outside lasts only until the next frame, when the component's 0.5 replaces
    // it.
    lut->blendFactor = 0.9f;
    Frame();
    EXPECT_FLOAT_EQ(lut->blendFactor, 0.5f);
    DestroyImmediate(g);
    // Checked with no Frame in between, so destroying the component disables the effect at once.
    EXPECT_FALSE(lut->Enabled());
}

TEST_F(PostProcess, MotionBlurHasAThresholdAndScalesByTheDiagonal) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    Frame();
    ScreenMotionBlur* blur = host->GetEffect<ScreenMotionBlur>(true);
    // Just under the limit, so not even a sample is opened; 0.01 below is enough to draw.
    blur->Strength = 0.009f;
    Frame();
    EXPECT_TRUE(Samples().empty());
    blur->Strength = 0.01f;
    blur->Range = 0.3f;
    Frame();
    auto d = DrawsOf("Hidden/PostProcess/ScreenMotionBlur");
    ASSERT_EQ(d.size(), 1u);
    Vector4 size = Value(d[0], ShaderIDs::MainTexSize);
    // The diagonal of 1280 by 720 is about 1468.6, so x is 1280 / 1468.6 = 0.8716, y is 720 /
    // 1468.6 = 0.4903 and w is 1 / 1468.6 = 0.000681.
    EXPECT_NEAR(size.x, 0.8716f, 1e-4);
    EXPECT_NEAR(size.y, 0.4903f, 1e-4);
    EXPECT_FLOAT_EQ(size.z, 0.2f);
    EXPECT_NEAR(size.w, 0.000681f, 1e-6);
    EXPECT_FLOAT_EQ(Value(d[0], ShaderIDs::Threshold).x, 0.3f);
    EXPECT_EQ(d[0].record->colors[0].texture, pipeline()->GetRenderTexture(eRenderTarget::Main));
}

// Both callbacks hold references to calls, so they are removed before the test ends; the second
// Frame then proves that removed callbacks are not called.
TEST_F(PostProcess, GhostSubscribersAreCalledInOrderWithTheEventBuffer) {
    AllShaders();
    MakeHost();
    std::vector<std::pair<int, CommandBuffer*>> calls;
    uint64_t a = GlostShadow::AddRenderAction([&](Camera*, CommandBuffer* b) { calls.push_back({1, b}); });
    uint64_t b = GlostShadow::AddRenderAction([&](Camera* c, CommandBuffer* cb) {
        EXPECT_EQ(c, main);
        calls.push_back({2, cb});
    });
    Frame();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 1);
    EXPECT_EQ(calls[1].first, 2);
    // Both subscribers record into one buffer, so their commands follow each other in the order of
    // subscription.
    EXPECT_EQ(calls[0].second, calls[1].second);
    GlostShadow::RemoveRenderAction(a);
    GlostShadow::RemoveRenderAction(b);
    calls.clear();
    Frame();
    EXPECT_TRUE(calls.empty());
}

TEST_F(PostProcess, HostSwitchPausesPassesAndTheStartUpStepSurvivesAMissingShader) {
    AllShaders(/*withRefract=*/false);
    PostProcessCore* host = MakeHost();
    Frame();
    // The missing refraction shader was logged; glow and the ghost hook still came.
    EXPECT_EQ(Logged("canot find shader (Hidden/PostProcess/ScreenRefract)"), 1);
    EXPECT_EQ(host->GetEffect<ScreenRefract>(false), nullptr);
    EXPECT_NE(host->GetEffect<ScreenGlow>(false), nullptr);
    EXPECT_NE(host->GetEffect<GlostShadow>(false), nullptr);
    EXPECT_THROW(host->AddEffect<ScreenRefract>(), ArgumentError);  // a direct add still raises

    ScreenGlow* glow = host->GetEffect<ScreenGlow>(false);
    // Start-up has already registered glow for this event, so adding the same pass again must
    // leave one entry and not draw it twice.
    host->AddRenderPass(eCameraRenderEvent::AfterForwardAlpha, 0, glow);
    EXPECT_EQ(host->Passes(eCameraRenderEvent::AfterForwardAlpha)->size(), 1u);
    ScreenGlow::AddRef();
    host->PausedEffect(int(ePostProcessEffect::ScreenGlow), true);
    Frame();
    EXPECT_TRUE(DrawsOf("Hidden/PostProcess/S_PostProcess_ScreenGlow").empty());
    // Pausing stops the draws but leaves the effect's own enabled state alone.
    EXPECT_TRUE(glow->Enabled());
    host->PausedEffect(0, false);
    // Index 0 is accepted above, while 8 and -1 are out of range and raise an error.
    EXPECT_THROW(host->PausedEffect(8, true), ArgumentError);
    EXPECT_THROW(host->IsEffectPaused(-1), ArgumentError);

    // Switched off: no event asks for a buffer, while the per-frame updates still run.
    auto* dark = host->GetEffect<BlackScene>(true);
    dark->OccColor = Color(0.2f, 0.2f, 0.2f, 1);
    BlackScene::AddRef();
    host->Enabled = false;
    Frame();
    EXPECT_FALSE(host->HasCameraEventRender(eCameraRenderEvent::AfterForwardAlpha));
    EXPECT_TRUE(DrawsOf("Hidden/PostProcess/S_PostProcess_ScreenGlow").empty());
    // The tint is set by the effect's per-frame update and not by a pass, so it changes even with
    // the host switched off.
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(0.2f, 0.2f, 0.2f, 1));
}

// The tint is held by a count: with two references, ending one changes nothing, and ending the
// second restores white and disables the effect.
TEST_F(PostProcess, TwoDarkeningClipsTintUntilTheSecondEnds) {
    AllShaders();
    PostProcessCore* host = MakeHost();
    Frame();
    auto* dark = host->GetEffect<BlackScene>(true);
    BlackScene::AddRef();
    BlackScene::AddRef();
    Frame();
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(0.5f, 0.5f, 0.5f, 1));
    BlackScene::RemoveRef();
    Frame();
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(0.5f, 0.5f, 0.5f, 1));
    BlackScene::RemoveRef();
    // No Frame is run before this check, so the last RemoveRef resets the tint itself.
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(1, 1, 1, 1));
    EXPECT_FALSE(dark->enabled);
    BlackScene::RemoveRef();
    // One more RemoveRef than AddRef leaves the count at zero, so a later AddRef still starts from
    // there.
    EXPECT_EQ(BlackScene::RefCount(), 0);

    // A host destroyed while darkening puts the tint back.
    dark->SetEnabled(true);
    BlackScene::AddRef();
    Frame();
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(0.5f, 0.5f, 0.5f, 1));
    DestroyImmediate(host->gameObject());
    EXPECT_EQ(RenderPipelineCore::SceneTintColor(), Color(1, 1, 1, 1));
    EXPECT_EQ(PostProcessCore::Instance(), nullptr);
}

TEST_F(PostProcess, SheetsAreNamedAfterTheShaderAndTheScreenTriangleFollowsThePlatform) {
    AddShader("Hidden/PostProcess/S_PostProcess_ScreenGlow", 3);
    AddShader("Odd {0} name", 1);
    PostProcessPropertySheet* s =
        PostProcessPropertySheet::GetSheet(std::string("Hidden/PostProcess/S_PostProcess_ScreenGlow"));
    // The material is named after the part behind the last slash; a name without a slash is used
    // whole, and its braces stay as plain text.
    EXPECT_EQ(s->Material()->name(), "PostProcess - S_PostProcess_ScreenGlow");
    EXPECT_EQ(PostProcessPropertySheet::GetSheet(std::string("Hidden/PostProcess/S_PostProcess_ScreenGlow")), s);
    EXPECT_EQ(PostProcessPropertySheet::GetSheet(std::string("Odd {0} name"))->Material()->name(),
              "PostProcess - Odd {0} name");
    try {
        PostProcessPropertySheet::GetSheet(std::string("No/{0}/Such"));
        // Reached only if GetSheet did not throw, which must fail the test.
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "canot find shader (No/{0}/Such)");
    }
    // Both triangles span two units per side, so one triangle covers the 0..1 square. The Linux
    // coordinates are the Android ones with v replaced by 1 - v: 0 becomes 1 and 2 becomes -1.
    for (auto [platform, uv] : {std::pair{RuntimePlatform::Android, std::vector<float>{0, 0, 0, 2, 2, 0}},
                                std::pair{RuntimePlatform::LinuxPlayer, std::vector<float>{0, 1, 0, -1, 2, 1}}}) {
        // The platform has to be set before the mesh is made, since its coordinates are chosen
        // then.
        Application::SetPlatform(platform);
        engine::Runtime fresh{render::RenderStates()};  // the mesh is made once per runtime
        Mesh* m = PostProcessContext::ScreenMesh();
        auto got = m->GetUVs(0);
        EXPECT_EQ(std::vector<float>(got.begin(), got.end()), uv);
        EXPECT_EQ(m->name(), "Post Process Screen Mesh");
    }
}

}  // namespace
