/*
 * Checks shader and material parsing, texture and mesh data rules, and the playing of command
 * buffers. The parsing tests build assets from short texts, then feed the parsers bad input and
 * expect a FormatError. The command tests record into a CommandBuffer, pass it to a
 * ScriptableRenderContext and call Submit, in that order, and then read the RenderDevice trace to
 * see what reached which target. Shaders are found by name, so a test keeps the parsed shader
 * alive for as long as a material uses it.
 */
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/core/Error.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

using rendertest::RenderFixture;

TEST_F(RenderFixture, ShaderFilesParseAndRefuseWhatIsOutOfBounds) {
    // The text mixes in a comment, a CRLF line end and a blank line, none of which may disturb the
    // parser.
    auto s =
        Shader::Parse("# comment\r\nshader Game/Lit\n\nqueue 2450\npass Forward\npass ShadowCaster\n", "lit.shader");
    EXPECT_EQ(s->name(), "Game/Lit");
    EXPECT_EQ(s->renderQueue, 2450);
    EXPECT_EQ(s->passes, (std::vector<std::string>{"Forward", "ShadowCaster"}));
    // A pass is identified by its position in the file: Forward is 0 and ShadowCaster is 1.
    EXPECT_EQ(s->FindPassById(Shader::ShaderTagId("ShadowCaster")), 1);
    EXPECT_EQ(Shader::Find("Game/Lit"), s.get());

    std::string many = "shader X\n";
    // The <= writes kMaxPasses + 1 = 17 passes, one more than the 16 named in the expected
    // message.
    for (int i = 0; i <= Shader::kMaxPasses; ++i) many += "pass P" + std::to_string(i) + "\n";
    // The second string is a fragment that the error message must contain, not the whole message.
    // The ":2:" of the first queue case also pins the reported line number.
    struct Case {
        std::string text, why;
    } cases[] = {
        {"", "expected 'shader <name>' first"},
        {"pass Forward\n", "expected 'shader <name>' first"},
        {"shader X\n", "at least one pass"},
        {"shader X\nqueue 9999\npass A\n", ":2: queue must be 0..5000"},
        {"shader X\nqueue 12abc\npass A\n", "queue must be"},
        {"shader X\nqueue 1\nqueue 2\npass A\n", "second queue"},
        {"shader X\npass A\npass A\n", "twice"},
        {"shader X\npass\n", "missing name"},
        {"shader X\nblend one\n", "unknown line 'blend'"},
        {"shader " + std::string(Shader::kMaxNameLength + 1, 'n') + "\npass A\n", "name longer"},
        {std::string("shader X\x01y\npass A\n"), "control character"},
        {many, "more than 16 passes"},
        {"shader X\npass A\n" + std::string(Shader::kMaxFileBytes, '#'), "file larger"},
        {"shader X\ntag RenderType\npass A\n", "expected 'tag <name> <value>'"},
        {"shader X\ntag A 1\ntag A 2\npass A\n", "tag 'A' twice"},
        {"shader X\nfallback A\nfallback B\npass A\n", "second fallback"},
    };
    // ADD_FAILURE is reached only if Parse accepts the text. An exception of another type is not
    // caught here and fails the test as well.
    for (auto& c : cases) {
        try {
            Shader::Parse(c.text, "bad.shader");
            ADD_FAILURE() << c.why;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

// Tags answer through the fallback chain, which a loop cannot hang.
TEST_F(RenderFixture, ShaderTagsAnswerThroughFallbacks) {
    // The two spaces before Opaque must not become part of the value.
    auto base = Shader::Parse("shader T/Base\ntag RenderType  Opaque\ntag Queue Geometry\npass A\n", "b.shader");
    auto child = Shader::Parse("shader T/Child\ntag Queue Overlay\nfallback T/Base\npass A\n", "c.shader");
    // LoopA names LoopB and LoopB names LoopA back, so a search that followed names without a
    // limit would never return.
    auto loopA = Shader::Parse("shader T/LoopA\nfallback T/LoopB\npass A\n", "la.shader");
    auto loopB = Shader::Parse("shader T/LoopB\nfallback T/LoopA\npass A\n", "lb.shader");
    EXPECT_EQ(base->GetTag("RenderType", false), "Opaque");
    // Both shaders have a Queue tag; the child's own value wins over the Geometry of its fallback.
    EXPECT_EQ(child->GetTag("Queue", true), "Overlay");
    EXPECT_EQ(child->GetTag("RenderType", true), "Opaque");
    // With false the search stops at the shader itself, so the default is returned although the
    // fallback has the tag.
    EXPECT_EQ(child->GetTag("RenderType", false, "none"), "none");
    EXPECT_EQ(loopA->GetTag("RenderType", true, "none"), "none");
    Material m(child.get());
    EXPECT_EQ(m.GetTag("RenderType", true), "Opaque");
    // A material without a shader answers with the default.
    EXPECT_EQ(Material().GetTag("RenderType", true, "x"), "x");
}

TEST_F(RenderFixture, MaterialFilesParseCopyAndRefuseBadInput) {
    auto shader = Shader::Parse("shader Game/M\nqueue 2100\npass Forward\n", "m.shader");
    auto m = Material::Parse(R"({"shader": "Game/M", "enableInstancing": true, "keywords": ["HIDE_ON"],
        "floats": {"_Alpha": 0.5}, "vectors": {"_Params": [1, 2, 3, 4]}, "colors": {"_Tint": [1, 0, 0, 1]}})",
                             "m.mat");
    EXPECT_EQ(m->shader(), shader.get());
    // The file sets no queue of its own, so the value comes from the shader.
    EXPECT_EQ(m->renderQueue(), 2100);
    EXPECT_TRUE(m->enableInstancing);
    EXPECT_TRUE(m->IsKeywordEnabled("HIDE_ON"));
    EXPECT_FLOAT_EQ(m->GetFloat(Shader::PropertyToID("_Alpha")), 0.5f);
    EXPECT_EQ(m->GetVector(Shader::PropertyToID("_Params")), Vector4(1, 2, 3, 4));
    EXPECT_EQ(m->GetColor(Shader::PropertyToID("_Tint")), Color(1, 0, 0, 1));

    // A copy is independent; swapping the shader keeps keywords and values.
    Material copy(m.get());
    copy.DisableKeyword("HIDE_ON");
    float arr[] = {1, 2, 3};
    copy.SetFloatArray(Shader::PropertyToID("_Weights"), arr);
    EXPECT_TRUE(m->IsKeywordEnabled("HIDE_ON"));
    EXPECT_FALSE(m->HasProperty(Shader::PropertyToID("_Weights")));
    EXPECT_EQ(copy.GetFloatArray(Shader::PropertyToID("_Weights")), (std::vector<float>{1, 2, 3}));
    auto other = Shader::Parse("shader Game/Other\nqueue 3000\npass Forward\n", "o.shader");
    m->set_shader(other.get());
    // The queue still follows the shader, so it moves from 2100 to 3000 with the swap.
    EXPECT_EQ(m->renderQueue(), 3000);
    EXPECT_TRUE(m->IsKeywordEnabled("HIDE_ON"));
    // A queue set on the material takes precedence over the shader's 3000.
    m->set_renderQueue(2222);
    EXPECT_EQ(m->renderQueue(), 2222);

    // A material read before its shader finds it once it is loaded.
    auto late = Material::Parse(R"({"shader": "Game/Late"})", "late.mat");
    EXPECT_EQ(late->shader(), nullptr);
    auto lateShader = Shader::Parse("shader Game/Late\npass A\n", "late.shader");
    EXPECT_EQ(late->shader(), lateShader.get());

    // The cases cover empty text, a root that is not an object, values of the wrong type, a queue
    // out of range, a colour with too few numbers and an unknown key. Each must be refused and not
    // replaced by a default.
    for (const char* bad : {"", "[]", "{\"shader\": 5}", "{\"renderQueue\": 7000}", "{\"floats\": {\"_A\": \"x\"}}",
                            "{\"colors\": {\"_C\": [1, 2]}}", "{\"keywords\": \"A\"}", "{\"other\": 1}",
                            "{\"enableInstancing\": 1}", "{\"floats\": []}"})
        EXPECT_THROW(Material::Parse(bad, "bad.mat"), FormatError) << bad;
    EXPECT_THROW(Material::Parse(std::string(Material::kMaxFileBytes + 1, ' '), "big.mat"), FormatError);
}

TEST_F(RenderFixture, TexturesFilterAndRefuseWrongPixelArraysAndSizes) {
    Texture2D t(2, 1, TextureFormat::RGBAFloat);
    std::vector<Color> px{Color(0, 0, 0, 1), Color(1, 0.5f, 0, 1)};
    t.SetPixels(px);
    EXPECT_EQ(t.GetPixel(1, 0), Color(1, 0.5f, 0, 1));
    EXPECT_EQ(t.GetPixel(7, 0), Color(1, 0.5f, 0, 1));  // clamped
    // The two texel centres lie at 0.25 and 0.75, so 0.5 is halfway between them: (0 + 1) / 2 =
    // 0.5.
    EXPECT_NEAR(t.GetPixelBilinear(0.5f, 0.5f).r, 0.5f, 1e-6);
    t.filterMode = FilterMode::Point;
    // Point filtering takes the texel that contains the position without mixing: 0.49 * 2 = 0.98
    // falls in texel 0, whose red is 0.
    EXPECT_EQ(t.GetPixelBilinear(0.49f, 0.5f).r, 0);
    Texture2D q(1, 1);
    q.SetPixel(0, 0, Color(0.3f, 0, 0, 1));
    // 0.3 * 255 = 76.5 is stored as 77, so about 0.302 comes back instead of 0.3.
    EXPECT_NEAR(q.GetPixel(0, 0).r, 77 / 255.0f, 1e-6);  // RGBA8 keeps 1/255 steps

    // A 2 x 1 texture takes exactly 2 colours, so 3 are refused.
    EXPECT_THROW(t.SetPixels(std::vector<Color>(3)), ArgumentError);
    EXPECT_THROW(Texture2D(0, 4), ArgumentError);
    // The size is the edge of a cube, so this texture takes 2 * 2 * 2 = 8 colours; index 7, the
    // last, is the corner (1, 1, 1).
    Texture3D lut(2);
    EXPECT_THROW(lut.SetPixels(std::vector<Color>(4)), ArgumentError);
    std::vector<Color> cube(8, Color(0, 0, 0, 1));
    cube[7] = Color(1, 1, 1, 1);
    lut.SetPixels(cube);
    EXPECT_EQ(lut.GetPixel(1, 1, 1), Color(1, 1, 1, 1));
    EXPECT_THROW(Texture3D(0), ArgumentError);

    EXPECT_THROW(RenderTexture(0, 4), ArgumentError);
    EXPECT_THROW(RenderTexture::GetTemporary(4, -1), ArgumentError);
    CommandBuffer cb;
    // The bad width is refused while recording, and the buffer must stay empty afterwards.
    EXPECT_THROW(cb.GetTemporaryRT(1, 0, 16), ArgumentError);
    EXPECT_TRUE(cb.commands().empty());

    // This switch must take away RHalf alone and leave RGHalf supported.
    RenderDevice::capabilities().supportsR16F = false;
    EXPECT_FALSE(RenderDevice::SupportsRenderTextureFormat(RenderTextureFormat::RHalf));
    EXPECT_TRUE(RenderDevice::SupportsRenderTextureFormat(RenderTextureFormat::RGHalf));
    RenderTexture depth(16, 16, 24, RenderTextureFormat::Depth);
    EXPECT_EQ(depth.format(), RenderTextureFormat::Depth);
}

TEST_F(RenderFixture, MeshesCheckTheirDataAndDropItWhenNoLongerReadable) {
    Mesh m;
    std::vector<Vector3> v{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    m.SetVertices(v);
    // The bounds follow from SetVertices with no further call: x runs from 0 to 1, y from 0 to 2,
    // and z stays 0.
    EXPECT_EQ(m.bounds().size(), Vector3(1, 2, 0));
    // Nine floats are 3 vertices with 3 components each.
    std::vector<float> uv3(9, 0.5f);
    m.SetUVs(1, 3, uv3);
    EXPECT_EQ(m.uvComponents(1), 3);
    EXPECT_THROW(m.SetUVs(0, 2, uv3), ArgumentError);  // 9 floats for 3 vertices of 2
    EXPECT_THROW(m.SetUVs(3, 2, {}), ArgumentError);
    // With 3 vertices the valid indices are 0 to 2, so the 3 in the second list points past the
    // end.
    std::vector<uint32_t> tri{0, 1, 2}, bad{0, 1, 3};
    m.SetTriangles(tri);
    EXPECT_THROW(m.SetTriangles(bad), ArgumentError);
    // Bone weights are counted per vertex: 2 do not fit a mesh of 3.
    EXPECT_THROW(m.SetBoneWeights(std::vector<BoneWeight>(2)), ArgumentError);
    // Passing true gives up the readable data after the upload, so GetUVs throws from here on.
    m.UploadMeshData(true);
    EXPECT_FALSE(m.isReadable());
    EXPECT_EQ(m.uploadCount(), 1);
    EXPECT_THROW(m.GetUVs(1), InvalidOperationError);
    EXPECT_EQ(m.bounds().size(), Vector3(1, 2, 0));  // bounds stay
}

// Plays command buffers directly: several targets with depth, instanced draws, global textures,
// blits copying what the source shows, nested samples.
TEST_F(RenderFixture, CommandBuffersPlayIntoTheTrace) {
    auto shader = Shader::Parse("shader Game/Post\npass P0\npass P1\n", "post.shader");
    Material mat(shader.get());
    mat.EnableKeyword("ALPHA_ON");
    RenderTexture a(32, 32, 0, RenderTextureFormat::RHalf), b(32, 32, 0, RenderTextureFormat::RGHalf),
        depth(32, 32, 24, RenderTextureFormat::Depth), out(16, 16, 0);
    MaterialPropertyBlock block;
    // The material has no _Speed, so the 3 found in the trace later can come only from this block.
    block.SetFloat(Shader::PropertyToID("_Speed"), 3);

    CommandBuffer cb("Post");
    RenderTargetIdentifier mrt[] = {&a, &b};
    // A record carries the number of samples open around it: 1 for the draw inside Outer, 2 for
    // the blit inside Inner.
    cb.BeginSample("Outer");
    cb.SetRenderTarget(mrt, &depth);
    cb.ClearRenderTarget(true, true, Color(0, 0, 1, 1));
    std::vector<Matrix4x4> ms(1023, Matrix4x4::identity());
    cb.DrawMeshInstanced(Mesh::Quad(), 0, &mat, 1, ms, &block);
    // 1023 matrices are accepted and 1024 or none are refused. Both throws happen while recording
    // and add no draw, as the final count of 2 confirms.
    EXPECT_THROW(cb.DrawMeshInstanced(Mesh::Quad(), 0, &mat, 1, std::vector<Matrix4x4>(1024)), ArgumentError);
    EXPECT_THROW(cb.DrawMeshInstanced(Mesh::Quad(), 0, &mat, 1, {}), ArgumentError);
    cb.BeginSample("Inner");
    cb.SetGlobalTexture(Shader::PropertyToID("_ScreenTex"), &a);
    cb.Blit(&a, &out, &mat, 0);
    cb.EndSample("Inner");
    cb.EndSample("Outer");
    EXPECT_THROW(cb.SetRenderTarget(std::span<const RenderTargetIdentifier>{}, {}), ArgumentError);

    ScriptableRenderContext ctx;
    ctx.ExecuteCommandBuffer(cb);
    // Clearing before Submit shows that the context does not depend on the buffer any more:
    // everything recorded is still played.
    cb.Clear();
    ctx.Submit();
    EXPECT_EQ(ctx.pendingCount(), 0u);

    const FrameTrace& t = RenderDevice::trace();
    // These point into the trace's own records, which works because nothing more is recorded
    // before the last check.
    const TraceRecord* inst = nullptr;
    const TraceRecord* blit = nullptr;
    for (auto& r : t.records()) {
        if (r.kind == TraceKind::DrawMeshInstanced) inst = &r;
        if (r.kind == TraceKind::Blit) blit = &r;
    }
    ASSERT_TRUE(inst && blit);
    EXPECT_EQ(inst->instanceCount, 1023);
    EXPECT_EQ(inst->colorCount, 2);
    EXPECT_EQ(inst->colors[1].format, RenderTextureFormat::RGHalf);
    EXPECT_EQ(inst->depth.id, depth.GetInstanceID());
    EXPECT_EQ(inst->pass, 1);
    EXPECT_EQ(Shader::ShaderTagName(inst->passName), "P1");
    EXPECT_EQ(inst->sampleDepth, 1);
    EXPECT_FLOAT_EQ(t.Value(*inst, Shader::PropertyToID("_Speed"))->f[0], 3);
    EXPECT_TRUE(t.HasKeyword(*inst, "ALPHA_ON"));
    EXPECT_EQ(blit->sampleDepth, 2);
    EXPECT_EQ(blit->source.id, a.GetInstanceID());
    EXPECT_EQ(RenderDevice::NameOf(blit->bufferName), "Post");
    // The global set inside the buffer is still in place after the submit.
    EXPECT_EQ(Shader::GetGlobalTexture(Shader::PropertyToID("_ScreenTex")), &a);

    // The blit's target shows the source's clear and draw, then the blit.
    const TargetContent* shown = t.Shows(&out);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->cleared);
    EXPECT_EQ(shown->clearColor, Color(0, 0, 1, 1));
    ASSERT_EQ(shown->records.size(), 2u);
    // The content of a target lists indices into the trace's records, so they are looked up before
    // comparing addresses.
    EXPECT_EQ(&t.records()[shown->records[0]], inst);
    EXPECT_EQ(&t.records()[shown->records[1]], blit);
    // The blit neither read nor wrote b, so b lists just the instanced draw.
    EXPECT_EQ(t.Shows(&b)->records.size(), 1u);
    // The 1023 instances count as one draw, and the blit is the second.
    EXPECT_EQ(RenderDevice::counters().drawsThisFrame, 2);
}

TEST_F(RenderFixture, ATemporaryReleasedBeforeSubmitLivesToTheEndOfTheFrame) {
    RenderTexture* rt = RenderTexture::GetTemporary(64, 64);
    CommandBuffer cb("Late");
    cb.SetRenderTarget(rt);
    cb.ClearRenderTarget(false, true, Color(0, 1, 0, 1));
    ScriptableRenderContext ctx;
    ctx.ExecuteCommandBuffer(cb);
    RenderTexture::ReleaseTemporary(rt);  // recorded commands still name it
    // While recorded commands name rt it must not be handed out again, so a request for the same
    // size makes a second texture.
    EXPECT_NE(RenderTexture::GetTemporary(64, 64), rt);
    ctx.Submit();
    EXPECT_TRUE(RenderDevice::trace().Shows(rt)->cleared);
    // The end of the frame is what returns rt to the pool. It is not destroyed, so 2 targets are
    // still live.
    RenderDevice::EndFrame();
    EXPECT_EQ(RenderDevice::counters().targetsMade, 2);
    EXPECT_EQ(RenderDevice::counters().targetsLive, 2);
    // The second texture was never released, so rt is the one that can be reused for this size.
    EXPECT_EQ(RenderTexture::GetTemporary(64, 64), rt);  // back in the pool now
}

}  // namespace

namespace {

using rendertest::RenderFixture;

TEST_F(RenderFixture, ATargetNeverMadeFailsTheSubmitAndDropsWhatWasRecorded) {
    CommandBuffer cb("Broken");
    // Recording and executing accept an id that no target was made for; it is looked up when
    // Submit plays the commands, and the error comes there.
    cb.SetRenderTarget(RenderTargetIdentifier(Shader::PropertyToID("_NeverMade")));
    ScriptableRenderContext ctx;
    ctx.ExecuteCommandBuffer(cb);
    EXPECT_THROW(ctx.Submit(), InvalidOperationError);
    // The failed submit must also empty the queue, or the next Submit would run into the same
    // commands again.
    EXPECT_EQ(ctx.pendingCount(), 0u);
}

}  // namespace
