// Crowds through the forward pipeline's opaque stage: tables by model, groups by keywords and
// animation texture, batches of at most 20 read back from the device's trace and the core's buffer.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/animation/Animation.h"
#include "engine/assets/SceneFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "render/CameraRenderService.h"
#include "render/ForwardRenderPipeline.h"
#include "render/MacroNames.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "render/ShaderIDs.h"

using namespace vantor;
using namespace vantor::engine;
using render::RenderInstancing;
using render::RenderInstancingCore;

namespace {

// Baked files by asset name, made in memory: header and zero texels.
class BytesLoader : public assets::AssetLoader {
public:
    // Owns the baked assets. LoadImpl hands out raw pointers into this map, so putting a second
    // file under the same name would free an asset that a caller may still hold.
    std::map<std::string, std::unique_ptr<TextAsset>> files;
    // Writes a 5-byte header (format flag, then frame and bone counts, low byte first) followed by
    // 16 zero bytes per texel. A bone takes 2 texels per frame as a dual quaternion and 3
    // otherwise: 30 frames of 2 bones give 180 texels and 2885 bytes for run, 120 texels and 1925
    // bytes for idle.
    void Put(const std::string& name, bool dualQuat, int16_t frames, int16_t bones) {
        size_t n = size_t(frames) * (dualQuat ? 2 : 3) * size_t(bones);
        std::vector<uint8_t> b(5 + 16 * n, 0);
        b[0] = dualQuat;
        // The count goes through uint16_t before the shift so that the high byte comes from the
        // plain 16-bit pattern, whatever the sign. 30 is stored as 30, 0.
        b[1] = uint8_t(frames), b[2] = uint8_t(uint16_t(frames) >> 8);
        b[3] = uint8_t(bones), b[4] = uint8_t(uint16_t(bones) >> 8);
        files[name] = std::make_unique<TextAsset>(name, std::move(b));
    }
    bool IsExist(const std::string& name, const TypeInfo*) override { return files.count(name) > 0; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    Object* LoadImpl(const std::string& name, const TypeInfo*) override {
        auto it = files.find(name);
        return it == files.end() ? nullptr : it->second.get();
    }
    Routine LoadAsyncImpl(assets::AssetHandle::Ptr) override { co_return; }
    void UnloadImpl(const std::string&) override {}
    // Completes the handle before the routine ends, so a caller waiting on it is released at once.
    // No scene is really loaded.
    Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

// Each test adds members with Member, runs the player for a frame with Frame and then reads what
// the device traced. Tables, groups and batches are therefore checked through real draws as well
// as through the core's own lists.
class Crowds : public pipelinetest::PipelineFixture {
protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        shader = Shader::Parse("shader Test/Crowd\npass ForwardBase\n", "crowd.shader");
        material = std::make_unique<Material>(shader.get());
        material->SetFloat(Shader::PropertyToID("_Alpha"), 1);
        asset = std::make_unique<render::RenderPipelineCoreAsset>();
        // The settings take a raw pointer to an asset this fixture owns. It has to be in place
        // before the first frame, which is drawn through the pipeline the asset makes.
        GraphicsSettings::set_renderPipelineAsset(asset.get());
        loader = std::make_shared<BytesLoader>();
        // Both files have the same frame and bone counts and differ only in format, so a
        // difference between the two groups' keywords can only come from the dual-quaternion flag.
        loader->Put("Anim/run.bytes", false, 30, 2);
        loader->Put("Anim/idle.bytes", true, 30, 2);
        assets::AssetManager::SetLoader(loader);

        GameObject* root = GameObject::Create("Cameras");
        GameObject* m = GameObject::Create("Main");
        m->transform()->SetParent(root->transform(), false);
        // Members are placed at z 5 and beyond with x near 0, which this camera sees. One moved to
        // x = 500 falls outside its view.
        m->transform()->set_position(Vector3(0, 0, -10));
        main = m->AddComponent<Camera>();
        main->clearFlags = CameraClearFlags::SolidColor;
        core = m->AddComponent<RenderInstancingCore>();  // before the manager: it becomes the instance
        auto* manager = m->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
    }
    void TearDown() override {
        // The global setting is cleared before the asset is freed, otherwise it would point at a
        // destroyed asset while the base fixture tears down.
        GraphicsSettings::set_renderPipelineAsset(nullptr);
        asset.reset();
        PipelineFixture::TearDown();
    }
    // A crowd member at `at` drawn by its own mesh renderer until the component takes over.
    RenderInstancing* Member(Vector3 at, int resHash = 7, bool withClip = false, int layer = 0) {
        GameObject* g = GameObject::Create("member");
        g->set_layer(layer);
        g->transform()->set_position(at);
        g->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::Cube());
        auto* r = g->AddComponent<MeshRenderer>();
        r->set_sharedMaterial(material.get());
        if (withClip) g->AddComponent<Animation>();
        g->SetActive(false);  // authored fields first, as a prefab's are
        auto* ri = g->AddComponent<RenderInstancing>();
        ri->meshRenderer = Ref<MeshRenderer>(r);
        ri->anim = Ref<Animation>(g->GetComponent<Animation>());
        // The hash picks the table: members with equal values share one, whatever their material
        // state or clip. Tests that need two tables pass two hashes.
        ri->resHashCode = resHash;
        // Activation is what registers the member. With a core present it joins its table here and
        // its own renderer is switched off; without one the renderer stays on.
        g->SetActive(true);
        return ri;
    }
    void Frame() {
        clock->Advance(1.0 / 30);
        player.RunFrame();
    }
    // The main camera's instanced draws of the last frame.
    static std::vector<const TraceRecord*> Instanced() {
        std::vector<const TraceRecord*> out;
        // The pointers refer to the device's own trace, so take a new list after each Frame
        // instead of keeping an old one across it.
        for (const TraceRecord& r : RenderDevice::trace().records())
            if (r.kind == TraceKind::DrawMeshInstanced) out.push_back(&r);
        return out;
    }
    static std::vector<int> Counts() {
        std::vector<int> out;
        for (const TraceRecord* r : Instanced()) out.push_back(r->instanceCount);
        return out;
    }
    // Copies the array out of the trace. A property that is absent or of another kind gives an
    // empty vector, so callers must assert the size before they index.
    static std::vector<float> ArrayOf(const TraceRecord& r, int id) {
        const ShaderValue* v = RenderDevice::trace().Value(r, id);
        if (!v || v->kind != ShaderValue::Kind::FloatArray) return {};
        auto a = RenderDevice::trace().Array(*v);
        return std::vector<float>(a.begin(), a.end());
    }
    // The z of every world matrix the core records for the main camera, in draw order.
    std::vector<float> DrawnZ() {
        // Records into a local buffer that is never submitted, by calling the core directly. The
        // device's trace stays as the last frame left it, and the result reflects members changed
        // since then.
        CommandBuffer b;
        core->DoRender(b, main, 0, false);
        std::vector<float> z;
        for (const Matrix4x4& m : b.matrices()) z.push_back(m.GetPosition().z);
        return z;
    }

    // The shader is declared before the material because members are destroyed in reverse order
    // and the material was built from a raw pointer to the shader.
    std::unique_ptr<Shader> shader;
    std::unique_ptr<Material> material;
    std::unique_ptr<render::RenderPipelineCoreAsset> asset;
    std::shared_ptr<BytesLoader> loader;
    Camera* main = nullptr;
    // Belongs to the camera's game object, not to the fixture. A test that destroys it must not
    // use this pointer afterwards.
    RenderInstancingCore* core = nullptr;
    Player player;
};

TEST_F(Crowds, FortyFiveVisibleMembersDrawIn20_20And5WithEachOnceAndTheSkippedOnesLeftOut) {
    std::vector<RenderInstancing*> members;
    std::vector<float> visibleZ;
    for (int i = 0; i < 48; ++i) {
        // Each member gets its own whole-number z, from 5 to 52. Such values are exact in a float,
        // so z serves as an identity that can be compared with plain equality.
        float z = 5 + float(i);
        RenderInstancing* ri = Member(Vector3(0, 0, z));
        members.push_back(ri);
        // Three left out in the middle of the first batch: inactive, disabled, outside the view.
        if (i == 3) ri->gameObject()->SetActive(false);
        else if (i == 7) ri->set_enabled(false);
        else if (i == 11) ri->transform()->set_position(Vector3(500, 0, z));
        else visibleZ.push_back(z);
    }
    EXPECT_EQ(RenderInstancingCore::Instance(), core);
    ASSERT_EQ(core->renderInstancesTable().size(), 1u);
    // All 48 share hash 7, have no clip and no keyword set, so they land in one static group. The
    // split into several draws below comes from the batch limit alone.
    EXPECT_EQ(core->renderInstancesTable().at(7)->staticinstances.size(), 1u);
    Frame();
    // 48 members less the 3 left out is 45, which is 20 + 20 + 5. Skipped members leave no hole:
    // the first batch is filled up from later ones.
    EXPECT_EQ(Counts(), (std::vector<int>{20, 20, 5}));
    for (const TraceRecord* r : Instanced()) {
        EXPECT_EQ(r->camera, main);
        EXPECT_EQ(r->mesh, Mesh::Cube());
        EXPECT_TRUE(r->material->enableInstancing);
        EXPECT_NE(r->material, material.get());  // the group's copy
    }
    std::vector<float> z = DrawnZ();
    EXPECT_EQ(z, visibleZ);  // every visible member exactly once, in list order
    // The core draws them with their own renderers off; only the disabled member draws its own.
    auto ownDraws = [] {
        // Adds 1 for each record that is an ordinary renderer draw, the kind made when a renderer
        // is on and not replaced by instancing.
        int n = 0;
        for (const TraceRecord& r : RenderDevice::trace().records()) n += r.kind == TraceKind::DrawRenderer;
        return n;
    };
    EXPECT_FALSE(members[0]->renderer()->enabled());
    EXPECT_TRUE(members[7]->renderer()->enabled());
    // The inactive member draws nothing, and the one at x = 500 is still registered with its
    // renderer off, so member 7 is the only ordinary draw.
    EXPECT_EQ(ownDraws(), 1);
    // Disabling the component gives the member its renderer back and takes it out of the draws.
    members[0]->set_enabled(false);
    EXPECT_TRUE(members[0]->renderer()->enabled());
    Frame();
    // 44 are visible now. The list closes up behind member 0, so the shortage shows in the last
    // batch and not in the first.
    EXPECT_EQ(Counts(), (std::vector<int>{20, 20, 4}));
    // Members 0 and 7, both disabled but active, each draw through their own renderer.
    EXPECT_EQ(ownDraws(), 2);
    // Destroyed: unregistered, and nothing is left pointing at it.
    DestroyImmediate(members[1]->gameObject());
    // 48 less the destroyed one. The disabled and the inactive members stay registered and are
    // skipped only when drawing.
    EXPECT_EQ(core->renderInstances().size(), 47u);
    // The original 45 less member 0, disabled, and member 1, destroyed.
    EXPECT_EQ(DrawnZ().size(), 43u);
}

TEST_F(Crowds, ATableOutsideTheCameraMaskDrawsNothingAndOtherTablesStillDraw) {
    for (int i = 0; i < 3; ++i) Member(Vector3(float(i), 0, 5), 1, false, 8);
    Member(Vector3(0, 2, 5), 2, false, 0);
    main->cullingMask = ~(1 << 8);
    // The table stores its layer as a mask bit, not as an index: layer 8 becomes 256, which can be
    // tested directly against the camera's cullingMask.
    EXPECT_EQ(core->renderInstancesTable().at(1)->layer, 1 << 8);
    Frame();
    EXPECT_EQ(Counts(), (std::vector<int>{1}));
    // -1 has all bits set, so the table on layer 8 passes again and draws its 3 members in one
    // batch ahead of the other table's single one.
    main->cullingMask = -1;
    Frame();
    EXPECT_EQ(Counts(), (std::vector<int>{3, 1}));
}

TEST_F(Crowds, DissolveMovesAMemberToGroupOneAndBack) {
    RenderInstancing* a = Member(Vector3(0, 0, 5));
    RenderInstancing* b = Member(Vector3(1, 0, 5));
    auto& table = *core->renderInstancesTable().at(7);
    // Kept as a raw pointer for the whole test, which works because a group is not removed when
    // members leave it.
    render::MaterialRenderInstancings* zero = a->container();
    b->SetMaterialMacro(render::MacroNames::DISSOLVE_ON, true);
    EXPECT_EQ(b->macroCode(), render::MacroCodes::DISSOLVE_ON);
    ASSERT_NE(b->container(), zero);
    EXPECT_EQ(b->container()->macroCode(), 1);
    // The move takes b out of the old group's list as well as adding it to the new one. Left in
    // both, it would be drawn twice.
    EXPECT_EQ(zero->renderInstancings, std::vector<RenderInstancing*>{a});
    EXPECT_TRUE(b->renderer()->material()->IsKeywordEnabled("DISSOLVE_ON"));
    Frame();
    // Same mesh, same table, but different keywords need different materials, so the two members
    // can no longer share a draw.
    EXPECT_EQ(Counts(), (std::vector<int>{1, 1}));
    b->SetMaterialMacro("SOME_OTHER_KEY", true);  // no bit: stays where it is
    EXPECT_EQ(b->container()->macroCode(), 1);
    b->SetMaterialMacro(render::MacroNames::DISSOLVE_ON, false);
    EXPECT_EQ(b->container(), zero);
    // A returning member is appended at the end of the list. Here the order matches the first one
    // only because b was last to begin with.
    EXPECT_EQ(zero->renderInstancings, (std::vector<RenderInstancing*>{a, b}));
    EXPECT_EQ(table.staticinstances.size(), 2u);  // groups live as long as the core
    Frame();
    EXPECT_EQ(Counts(), (std::vector<int>{2}));
}

TEST_F(Crowds, PerMemberValuesTravelWithTheirOwnBatch) {
    // 25 members: the second batch must not see the first batch's values, nor the first the second's.
    int alpha = Shader::PropertyToID("_Alpha");
    // 25 is one full batch of 20 plus 5, the smallest kind of crowd that shows values leaking from
    // one batch to the next.
    for (int i = 0; i < 25; ++i) {
        RenderInstancing* ri = Member(Vector3(0, 0, 5 + float(i)));
        auto p = std::make_shared<render::MaterialParam>();
        p->type = render::MaterialParamType::Float;
        p->name = "_Alpha";
        ri->AddMaterialParam(p);
        ri->AddMaterialParam(nullptr);  // a missing entry is not added
        EXPECT_EQ(ri->matParams.size(), 1u);
        // The value equals the member's index, so any slot read back from a draw tells which
        // member it belongs to.
        ri->SetMaterialFloat(alpha, float(i));
    }
    // The group was made with the first member's entries (added after registering, so again).
    auto& table = *core->renderInstancesTable().at(7);
    auto& group = *table.staticinstances.at(0);
    table.instances[0]->AllocMaterialParams(group.materialProperties);
    ASSERT_EQ(group.materialProperties.localParams.count(alpha), 1u);
    // Sized for a full batch, not for the members at hand. The second batch draws 5 instances but
    // still carries 20 values, of which only the first 5 matter.
    EXPECT_EQ(group.materialProperties.localParams.at(alpha).fdata.size(), 20u);
    Frame();
    auto draws = Instanced();
    ASSERT_EQ(draws.size(), 2u);
    std::vector<float> first = ArrayOf(*draws[0], alpha), second = ArrayOf(*draws[1], alpha);
    ASSERT_EQ(first.size(), 20u);
    ASSERT_EQ(second.size(), 20u);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[19], 19);
    // Member 20 starts the second batch at slot 0 and member 24 ends it at slot 4. A 0 here would
    // mean the first batch's array was used again.
    EXPECT_EQ(second[0], 20);
    EXPECT_EQ(second[4], 24);
}

TEST_F(Crowds, AnimatedMembersSampleTheirClipsFramesFromTheirOwnTexture) {
    RenderInstancing* run = Member(Vector3(0, 0, 5), 7, true);
    RenderInstancing* idle = Member(Vector3(1, 0, 5), 7, true);
    RenderInstancing* still = Member(Vector3(2, 0, 5), 7, true);
    // Starts the clip, freezes it at a chosen time and then passes its state to the instancing
    // component. The state stays shared, so a later change to its time or length shows in the next
    // frame without another PlayAnimation.
    auto play = [](RenderInstancing* ri, const std::string& clip, float length, WrapMode wrap, float time) {
        AnimationState* s = ri->anim->Play(clip, length, wrap);
        s->speed = 0;  // the test sets the time
        s->time = time;
        ri->PlayAnimation(clip, ri->anim->sharedState());
        return s;
    };
    // The clip name is matched to a baked file with the .bytes ending, so Anim/run.anim finds
    // Anim/run.bytes. The loader holds nothing for Anim/none.
    AnimationState* runState = play(run, "Anim/run.anim", 2, WrapMode::Loop, 2.5f);
    play(idle, "Anim/idle.anim", 2, WrapMode::Once, 5);  // past its end: holds the end
    play(still, "Anim/none.anim", 2, WrapMode::Loop, 1);  // no baked file: drawn static
    auto& table = *core->renderInstancesTable().at(7);
    ASSERT_EQ(table.animInstances.size(), 2u);  // two textures, two groups of one table
    EXPECT_EQ(run->container()->animNameCode(), run->animTexture()->nameid);
    EXPECT_EQ(still->animTexture(), nullptr);
    EXPECT_EQ(still->container(), table.staticinstances.at(0).get());

    Frame();
    auto draws = Instanced();
    // One draw per group, animated groups first in the order they were made, then the static one:
    // run, idle, still. The indices below rely on this.
    ASSERT_EQ(draws.size(), 3u);
    const FrameTrace& t = RenderDevice::trace();
    // Run: 2.5 s of a 2 s loop is 0.5 s, frame 15.
    EXPECT_EQ(run->preFrame(), 15);
    EXPECT_EQ(run->curFrame(), 15);
    EXPECT_FLOAT_EQ(run->frameRatio(), 0);
    std::vector<float> fp = ArrayOf(*draws[0], render::ShaderIDs::FrameParams);
    // 20 slots of 4 floats, the full batch size even though a single member is drawn.
    ASSERT_EQ(fp.size(), 80u);
    EXPECT_EQ(std::vector<float>(fp.begin(), fp.begin() + 4), (std::vector<float>{15, 15, 0, 1}));
    // Two bones of 3 texels make 6 texels per frame, and 30 frames make 180, which fit into 16 by
    // 16.
    EXPECT_EQ(t.Value(*draws[0], render::ShaderIDs::AnimTexSize)->AsVector(), Vector4(16, 1.0f / 16, 16, 6));
    EXPECT_EQ(t.Value(*draws[0], render::ShaderIDs::AnimTex)->texture, run->animTexture()->texture.get());
    EXPECT_TRUE(t.HasKeyword(*draws[0], "INSTANCING_ANIMATION_ON"));
    EXPECT_FALSE(t.HasKeyword(*draws[0], "INSTANCING_ANIMATION_DUALQUAT"));
    // Idle: dual quaternions pick the second material; a clip held at 2 s of 30 frames is the last.
    EXPECT_TRUE(t.HasKeyword(*draws[1], "INSTANCING_ANIMATION_DUALQUAT"));
    // Time is turned into frames at 30 per second, so 2 s would be frame 60. It is held to the
    // last baked frame, 29, for both samples.
    EXPECT_EQ(idle->preFrame(), 29);
    EXPECT_EQ(idle->curFrame(), 29);
    EXPECT_EQ(idle->frameRatio(), 1);
    EXPECT_FALSE(t.HasKeyword(*draws[2], "INSTANCING_ANIMATION_ON"));

    // 0.51 s at 30 frames per second is 15.3: blend from frame 15 to 16 with ratio 0.3. The ratio
    // is compared with a tolerance because 0.51 is not exact in a float.
    runState->time = 0.51f;
    Frame();
    EXPECT_EQ(run->preFrame(), 15);
    EXPECT_EQ(run->curFrame(), 16);
    EXPECT_NEAR(run->frameRatio(), 0.3f, 1e-4f);
    // A loop of no length samples its first frame (no remainder of 0, no NaN frame).
    runState->length = 0;
    runState->time = 3;
    Frame();
    EXPECT_EQ(run->preFrame(), 0);
    EXPECT_EQ(run->curFrame(), 0);
    EXPECT_EQ(run->frameRatio(), 0);
}

TEST_F(Crowds, AnAnimatedGroupInATableMadeWithoutAClipGetsFrameVectors) {
    Member(Vector3(0, 0, 5), 7, false);  // makes the table: no frame vectors yet
    auto& table = *core->renderInstancesTable().at(7);
    EXPECT_EQ(table.frameParams, nullptr);
    RenderInstancing* run = Member(Vector3(1, 0, 5), 7, true);
    AnimationState* s = run->anim->Play("Anim/run.anim", 2, WrapMode::Loop);
    s->speed = 0;
    s->time = 0.51f;
    run->PlayAnimation("Anim/run.anim", run->anim->sharedState());
    // Frame vectors are made when first needed, so a table that began without them must gain them
    // by the time an animated member has its clip. Otherwise the animated draw would have no
    // frames to sample.
    ASSERT_NE(table.frameParams, nullptr);
    Frame();
    auto draws = Instanced();
    ASSERT_EQ(draws.size(), 2u);
    std::vector<float> fp = ArrayOf(*draws[0], render::ShaderIDs::FrameParams);
    ASSERT_EQ(fp.size(), 80u);
    // Again 15.3 frames for 0.51 s. The animated group is drawn before the static one, so its
    // values are in the first record.
    EXPECT_EQ(fp[0], 15);
    EXPECT_EQ(fp[1], 16);
}

TEST_F(Crowds, ASkinnedModelsBonesGoIntoUv1AndUv2OnceAndTheMeshStaysOnTheGpu) {
    auto mesh = std::make_unique<Mesh>();
    Vector3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(v);
    // Four bone indices, then their four weights, one entry per vertex. The cases are four
    // different bones, a single bone, and two bones with equal shares; each set of weights adds up
    // to 1.
    BoneWeight w[3] = {{1, 2, 3, 4, 0.4f, 0.3f, 0.2f, 0.1f}, {0, 0, 0, 0, 1, 0, 0, 0}, {5, 0, 0, 0, 0.5f, 0.5f, 0, 0}};
    mesh->SetBoneWeights(w);
    GameObject* g = GameObject::Create("skinned");
    g->transform()->set_position(Vector3(0, 0, 5));
    auto* skin = g->AddComponent<SkinnedMeshRenderer>();
    skin->set_sharedMesh(mesh.get());
    skin->set_sharedMaterial(material.get());
    // As in Member, the object is inactive while the component is set up, so registration on
    // activation already finds the skinned renderer.
    g->SetActive(false);
    auto* ri = g->AddComponent<RenderInstancing>();
    ri->SetRendererObject(g);
    EXPECT_EQ(ri->renderer(), skin);
    EXPECT_EQ(ri->meshRenderer.get(), nullptr);
    ri->UpdateLocalBounds();
    // The vertices span 1 by 1 by 0, yet the box is 1.5 on each axis. The flat z axis gets depth
    // too, which leaves room for a pose that moves vertices out of the bind plane.
    EXPECT_EQ(ri->bounds.size(), Vector3(1.5f, 1.5f, 1.5f));
    g->SetActive(true);
    EXPECT_TRUE(core->IsMeshBonesProcessed(mesh.get()));
    // Bones are written and uploaded once on activation, and the mesh is unreadable from then on.
    // The core's record of processed meshes is what tells that the work is already done.
    EXPECT_FALSE(mesh->isReadable());
    EXPECT_EQ(mesh->uploadCount(), 1);
    EXPECT_FALSE(skin->enabled());
    Frame();
    EXPECT_EQ(Counts(), (std::vector<int>{1}));
    // The mesh is local to this test and is freed at its end, before the fixture is torn down. The
    // object goes first so that no renderer is left with a pointer to it.
    DestroyImmediate(g);
}

TEST_F(Crowds, WithoutACoreTheMemberKeepsItsOwnRenderer) {
    // The fixture's core pointer dangles from here on, so the test asks Instance() instead.
    DestroyImmediate(core);
    ASSERT_EQ(RenderInstancingCore::Instance(), nullptr);
    RenderInstancing* ri = Member(Vector3(0, 0, 5));
    // With no table to join, the mesh and material come straight from the member's own renderer.
    // The material is the shared one itself, not a group's copy.
    EXPECT_EQ(ri->mesh(), Mesh::Cube());
    EXPECT_EQ(ri->material(), material.get());
    EXPECT_TRUE(ri->renderer()->enabled());
    EXPECT_EQ(ri->renderInstancings(), nullptr);
    ri->PlayAnimation("Anim/run.anim", nullptr);  // no table: nothing
    EXPECT_EQ(ri->animTexture(), nullptr);
}

TEST_F(Crowds, TheAuthoredFieldsTravelWithThePrefab) {
    GameObject* model = GameObject::Create("model");
    model->AddComponent<MeshFilter>()->meshName = "Cube";
    auto* r = model->AddComponent<MeshRenderer>();
    model->AddComponent<Animation>();
    model->SetActive(false);
    auto* ri = model->AddComponent<RenderInstancing>();
    ri->meshRenderer = Ref<MeshRenderer>(r);
    ri->anim = Ref<Animation>(model->GetComponent<Animation>());
    ri->resHashCode = 12345;
    ri->bounds = Bounds(Vector3(0, 1, 0), Vector3(2, 3, 4));
    auto p = std::make_shared<render::MaterialParam>();
    p->type = render::MaterialParamType::Float4;
    p->name = "_Tint";
    ri->matParams.push_back(p);
    GameObject* roots[] = {model};
    SceneContent c = SceneFile::Parse(SceneFile::Write(roots, "Prefab"), "prefab.scene.json");
    ASSERT_EQ(c.roots.size(), 1u);
    // The same checks run on both ways of copying a model: written to text and parsed back, and
    // cloned in memory.
    for (GameObject* g : {c.roots[0], Instantiate(model)}) {
        auto* back = g->GetComponent<RenderInstancing>();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->resHashCode, 12345);
        EXPECT_EQ(back->bounds, Bounds(Vector3(0, 1, 0), Vector3(2, 3, 4)));
        // References must be redirected to the copy's own components. One that still pointed at
        // the model's renderer would let a copy switch off the wrong object.
        EXPECT_EQ(back->meshRenderer.get(), g->GetComponent<MeshRenderer>());
        EXPECT_EQ(back->anim.get(), g->GetComponent<Animation>());
        ASSERT_EQ(back->matParams.size(), 1u);
        EXPECT_EQ(back->matParams[0]->type, render::MaterialParamType::Float4);
        EXPECT_EQ(back->matParams[0]->name, "_Tint");
    }
}

TEST_F(Crowds, TheCameraManagersHookRereadsTheCoreFromTheMainCamera) {
    render::CameraRenderService service;
    service.MainCameraChanged();
    EXPECT_EQ(RenderInstancingCore::Instance(), core);
    EXPECT_EQ(service.FindShader("Test/Crowd"), shader.get());
    RenderInstancing* ri = Member(Vector3(0, 0, 5));
    DestroyImmediate(core);  // the members forget the tables that went with it
    EXPECT_EQ(RenderInstancingCore::Instance(), nullptr);
    EXPECT_EQ(ri->renderInstancings(), nullptr);
    EXPECT_EQ(ri->container(), nullptr);
    // A frame still has to run with the core gone, and it must contain no instanced draws.
    Frame();
    EXPECT_TRUE(Counts().empty());
}

}  // namespace
