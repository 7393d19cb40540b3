// The ghost-shadow clip's snapshots over a timeline (their timing, fade and meshes, what they draw
// into the ghost-shadow pass) and the effect chain's line between two objects.
#include "DirectorFixture.h"

#include <set>

#include "director/clips/PlayEffectChain.h"
#include "director/clips/PlayerDissolve.h"
#include "director/clips/PlayerGhostShadow.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/Lifecycle.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"

namespace directortest {
namespace {

// Runs snapshot and line clips on small generated timelines and watches what they leave behind:
// live snapshots, recorded draw commands, mesh counters, pass subscribers and glow references. A
// test builds prefab text, loads it, sets the clip's target and only then plays, since Play
// already runs the first stay at time 0. Goto and Frame then move time on in known steps, mostly
// of 0.25 s. The subscriber list, glow count and mesh counters are global to the process, so the
// tests expect them to fall back to their starting values once a clip exits, stops or is
// destroyed.
std::string Timeline(const std::string& type, const std::string& fields, float length = 3) {
    // Type and fields are pasted in unescaped, so fields must be the inside of a JSON object
    // without its braces. Stop method Nothing keeps the tree alive after the end for inspection,
    // and the default length of 3 leaves room to step past a 2 s clip.
    return R"({"format": "vantor-prefab", "version": 1, "name": "T", "objects": [
      {"id": 1, "name": "T", "components": [{"type": "DirectorPlayer", "fields": {"autoPlay": false, "duration": )" +
           std::to_string(length) + R"(, "stopMethod": "Nothing"}}],
       "children": [
        {"id": 2, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
          {"id": 3, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [
            {"id": 10, "name": "fx", "components": [{"type": ")" +
           type + R"(", "fields": {)" + fields + "}}]}]}]}]}]}";
}

// A missing list counts as zero, so callers can compare numbers whether or not something ever
// subscribed.
size_t Subscribers() {
    auto list = render::GlostShadow::RenderActions();
    return list ? list->size() : 0;
}

// Supplies the shader and actor material that the snapshot tests need, plus helpers to step a
// timeline and to replay the ghost-shadow pass by hand.
class GhostShadow : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        shader = engine::Shader::Parse("shader Game/Actor/GhostShadow\npass Ghost\n", "ghost.shader");
        // Registers the parsed shader before a timeline is loaded, so that the clip can build its
        // snapshot materials without asset files. The fixture keeps ownership and passes a plain
        // pointer.
        render::Shaders::Cache(shader.get());
        actorShader = engine::Shader::Parse("shader Test/Actor\npass P\n", "actor.shader");
        look = std::make_unique<engine::Material>(actorShader.get());
    }
    PlayerGhostShadow* Ghost(DirectorPlayer* p) {
        return p->gameObject()->GetComponentInChildren<PlayerGhostShadow>(true);
    }
    // A node drawn by a mesh renderer: its snapshots use its own mesh.
    engine::GameObject* Plain(engine::Vector3 at) {
        auto* n = engine::GameObject::Create("plain");
        n->transform()->set_position(at);
        n->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::Cube());
        n->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(look.get());
        return n;
    }
    // Steps of 0.25 s from 0 through `to`; the live snapshot count after each.
    std::vector<size_t> Run(DirectorPlayer* p, float to) {
        // The first entry is the count right after Play, at time 0; one more follows per step.
        // Running to 2.5 therefore gives 1 + 10 = 11 entries, the length of the expected lists
        // below.
        std::vector<size_t> counts;
        p->Play();
        counts.push_back(Ghost(p)->instances.size());
        // The small allowance keeps the last step even if the summed time or the limit is off by a
        // rounding error.
        for (float t = 0.25f; t <= to + 1e-4f; t += 0.25f) {
            p->Goto(t);
            Frame();
            counts.push_back(Ghost(p)->instances.size());
        }
        return counts;
    }
    // What the clip records into a ghost-shadow pass's buffer now.
    engine::CommandBuffer Pass() {
        engine::CommandBuffer b("ghost");
        // Calls the subscribed actions directly with a null first argument, so no renderer is
        // needed. Without a list the buffer comes back empty.
        if (auto list = render::GlostShadow::RenderActions())
            for (auto& [token, action] : *list) action(nullptr, &b);
        return b;
    }

    // Order matters: members are destroyed in reverse, so the material goes before the shader it
    // was made from.
    std::unique_ptr<engine::Shader> shader, actorShader;
    std::unique_ptr<engine::Material> look;
};

TEST_F(GhostShadow, SnapshotsAreTakenAtTheIntervalAndLiveTheirShareOfTheClip) {
    struct Case {
        float ratio;
        int spawns;
        float life, interval;
        std::vector<size_t> live;  // after each 0.25 s step of the 2 s clip and one after
    };
    // The intervals match the clip time left after one life, shared among the snapshots: (2 - 1) /
    // 4 = 0.25, (2 - 2) / 4 = 0 and (2 - 1) / 1 = 1. In the first row the snapshot from 0 reaches
    // full fade at 1, still counts there, and is gone at 1.25, which is why 4 appears twice.
    const Case cases[] = {
        // 1 s lives 0.25 s apart, the first on the first stay; each goes the stay after its fade reaches 1.
        {1, 4, 1, 0.25f, {1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 0}},
        // The life is the clip and the interval 0: one snapshot on each successive stay.
        {2, 4, 2, 0, {1, 2, 3, 4, 4, 4, 4, 4, 4, 0, 0}},
        // One snapshot living half the clip (an authored 0 is kept at 1).
        {1, 0, 1, 1, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Names the failing row by its ratio and count, since the checks are shared by all rows.
        SCOPED_TRACE(c.ratio);
        SCOPED_TRACE(c.spawns);
        auto* p = Load(Timeline("PlayerGhostShadow", R"("firetime": 0, "duration": 2, "lifeTimeRatio": )" +
                                                         std::to_string(c.ratio) + R"(, "spawnCount": )" +
                                                         std::to_string(c.spawns)));
        PlayerGhostShadow* g = Ghost(p);
        g->target->set_Value(engine::ObjectRef(Plain({1, 2, 3})));
        std::vector<size_t> live = Run(p, 2.5f);
        EXPECT_FLOAT_EQ(g->lifeTime, c.life);
        EXPECT_FLOAT_EQ(g->spawnInterval, c.interval);
        EXPECT_EQ(live, c.live);
        // The run ended past the clip's end, so the exit alone must have given back the pass
        // subscription and the glow reference, without a Stop.
        EXPECT_EQ(Subscribers(), 0u);
        EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
        // Removes this row's player before the next one loads, so the global counts in the next
        // row belong to one clip.
        engine::DestroyImmediate(p->gameObject());
    }
}

TEST_F(GhostShadow, ASnapshotsFadeRunsToOneAndItsMeshesAreDrawnWithTheirMatrices) {
    auto* p = Load(Timeline("PlayerGhostShadow", R"("firetime": 0, "duration": 2, "spawnCount": 4)"));
    PlayerGhostShadow* g = Ghost(p);
    engine::GameObject* n = Plain({1, 2, 3});
    g->target->set_Value(engine::ObjectRef(n));
    p->Play();
    ASSERT_EQ(g->instances.size(), 1u);
    // Held as a plain pointer to follow one snapshot's fade. It is read for the last time at time
    // 1, while that snapshot is still in the list.
    engine::Material* first = g->instances[0]->mat.get();
    EXPECT_TRUE(first->IsKeywordEnabled("GS_DISSOLVE_ON"));
    EXPECT_EQ(first->GetVector(render::ShaderIDs::GhostShadowParam0), engine::Vector4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(first->GetVector(render::ShaderIDs::GhostShadowParam1).x, 0);
    EXPECT_EQ(Subscribers(), 1u);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 1);

    for (float t : {0.25f, 0.5f}) {
        p->Goto(t);
        Frame();
    }
    // The x component carries the fade, age over life: 0.5 s of a 1 s life gives 0.5.
    EXPECT_FLOAT_EQ(first->GetVector(render::ShaderIDs::GhostShadowParam1).x, 0.5f);
    // The snapshot moved on with the object: an older one keeps the matrix it was taken with.
    n->transform()->set_position({5, 0, 0});
    p->Goto(0.75f);
    Frame();
    engine::CommandBuffer pass = Pass();
    // One command per live snapshot, because the target has a single mesh with a single material.
    // They come oldest first, so only index 3, taken at 0.75 after the move, has the new position.
    ASSERT_EQ(pass.commands().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = pass.commands()[i];
        EXPECT_EQ(c.op, engine::CommandBuffer::Op::DrawMesh);
        EXPECT_EQ(c.mesh, engine::Mesh::Cube());
        EXPECT_EQ(c.material, g->instances[i]->mat.get());
        EXPECT_EQ(c.matrix.GetPosition(), i < 3 ? engine::Vector3(1, 2, 3) : engine::Vector3(5, 0, 0)) << i;
    }
    p->Goto(1);
    Frame();
    // At full fade the snapshot is still listed; the stay at 1.25 removes it and leaves three.
    EXPECT_FLOAT_EQ(first->GetVector(render::ShaderIDs::GhostShadowParam1).x, 1);
    EXPECT_EQ(g->instances.size(), 4u);
    p->Goto(1.25f);
    Frame();
    EXPECT_EQ(g->instances.size(), 3u);

    // Nothing is recorded, and nothing ages, while the host pauses the effect.
    auto* host = engine::GameObject::Create("host")->AddComponent<render::PostProcessCore>();
    render::PostProcessCore::SetInstance(host);
    // Pausing has to stop both the recording and the ageing. The age is read before a further step
    // of 0.25 s and must be the same after it.
    host->PausedEffect(int(render::ePostProcessEffect::GlostShadow), true);
    float age = g->instances[0]->curTime;
    p->Goto(1.5f);
    Frame();
    EXPECT_TRUE(Pass().commands().empty());
    EXPECT_FLOAT_EQ(g->instances[0]->curTime, age);
    host->PausedEffect(int(render::ePostProcessEffect::GlostShadow), false);
    // Recording resumes as soon as the pause is lifted, without another frame, and the three
    // snapshots that were frozen are still there.
    EXPECT_EQ(Pass().commands().size(), 3u);
    p->Stop();
    EXPECT_TRUE(g->instances.empty());
    EXPECT_EQ(Subscribers(), 0u);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

TEST_F(GhostShadow, BakedSnapshotsAreDestroyedWithThemAndATargetWithNothingToSampleOnlyCounts) {
    auto* skinned = engine::GameObject::Create("skinned");
    auto* smr = skinned->AddComponent<engine::SkinnedMeshRenderer>();
    smr->set_sharedMesh(engine::Mesh::Cube());
    smr->set_sharedMaterial(look.get());
    // Read after Cube() was called above, so the shared cube is already counted and only baked
    // meshes move the number.
    const int64_t start = engine::RenderDevice::counters().meshesLive();
    auto* p = Load(Timeline("PlayerGhostShadow", R"("firetime": 0, "duration": 2, "spawnCount": 4)"));
    Ghost(p)->target->set_Value(engine::ObjectRef(skinned));
    std::vector<size_t> live = Run(p, 0.75f);
    EXPECT_EQ(live, (std::vector<size_t>{1, 2, 3, 4}));
    EXPECT_EQ(engine::RenderDevice::counters().meshesLive(), start + 4);  // one baked mesh per snapshot
    // The baked mesh is a separate object, so it is compared by vertex count and not by pointer.
    EXPECT_EQ(Pass().commands()[0].mesh->vertexCount(), engine::Mesh::Cube()->vertexCount());
    p->Goto(2.5f);
    Frame();
    EXPECT_EQ(engine::RenderDevice::counters().meshesLive(), start);

    // Neither a world object nor a renderer: the passes are counted, nothing is made.
    auto* q = Load(Timeline("PlayerGhostShadow", R"("firetime": 0, "duration": 2, "spawnCount": 4)"));
    Ghost(q)->target->set_Value(engine::ObjectRef(engine::GameObject::Create("empty")));
    live = Run(q, 1);
    // Five zeros are the count after Play plus the four steps to 1. The spawn counter still
    // reaches 4, so an empty target uses up its snapshots instead of trying again later.
    EXPECT_EQ(live, (std::vector<size_t>(5, 0)));
    EXPECT_EQ(Ghost(q)->hasSpawnCount, 4);
    EXPECT_EQ(engine::RenderDevice::counters().meshesLive(), start);
}

TEST_F(GhostShadow, NewSnapshotsBakeIntoExpiredOnesMeshesAndMaterials) {
    auto* skinned = engine::GameObject::Create("skinned");
    auto* smr = skinned->AddComponent<engine::SkinnedMeshRenderer>();
    smr->set_sharedMesh(engine::Mesh::Cube());
    smr->set_sharedMaterial(look.get());
    const int64_t start = engine::RenderDevice::counters().meshesLive();
    const int64_t made = engine::RenderDevice::counters().meshesMade;
    // Lives of 0.25 s, one snapshot per 0.25 s step: at most two alive, eight taken.
    auto* p = Load(Timeline("PlayerGhostShadow",
                            R"("firetime": 0, "duration": 2, "lifeTimeRatio": 0.25, "spawnCount": 8)"));
    PlayerGhostShadow* g = Ghost(p);
    g->target->set_Value(engine::ObjectRef(skinned));
    // Collects distinct pointers over the whole run. Eight snapshots that each made their own
    // would give eight entries; the limit of three below holds only if expired ones are used
    // again.
    std::set<const engine::Mesh*> meshes;
    std::set<const engine::Material*> materials;
    p->Play();
    // Play takes the first snapshot and the seven steps up to 1.75 take the other seven. The
    // interval of (2 - 0.25) / 8 = 0.21875 s is shorter than a step, so one falls due at each.
    for (float t = 0.25f; t <= 1.75f + 1e-4f; t += 0.25f) {
        // Switches dissolve off for the snapshots at 1.5 and 1.75 only. By then materials are
        // being reused that had the keyword on, so the check below shows that reuse also clears
        // it.
        if (t > 1.4f) g->GetMaterialTemplate()->dissolve = false;
        p->Goto(t);
        Frame();
        ASSERT_FALSE(g->instances.empty()) << t;
        ASSERT_LE(g->instances.size(), 2u) << t;
        for (auto& i : g->instances) {
            meshes.insert(i->meshes.at(0).mesh.get());
            materials.insert(i->mat.get());
        }
    }
    EXPECT_EQ(g->hasSpawnCount, 8);
    EXPECT_LE(meshes.size(), 3u);
    EXPECT_LE(materials.size(), 3u);
    EXPECT_LE(engine::RenderDevice::counters().meshesMade - made, 3);
    // A recycled material follows the template, as a new one would.
    EXPECT_FALSE(g->instances.back()->mat->IsKeywordEnabled("GS_DISSOLVE_ON"));
    // Baking again into a used mesh must replace its content, not add to it, so the vertex count
    // stays that of the cube.
    EXPECT_EQ(Pass().commands().back().mesh->vertexCount(), engine::Mesh::Cube()->vertexCount());
    // The kept ones go with the clip's end like the live ones.
    p->Stop();
    EXPECT_EQ(engine::RenderDevice::counters().meshesLive(), start);
}

TEST_F(GhostShadow, ASnapshotWithoutLifeShowsItsEndOnceAndGoes) {
    auto* p = Load(Timeline("PlayerGhostShadow", R"("firetime": 0, "duration": 2, "lifeTimeRatio": 0)"));
    PlayerGhostShadow* g = Ghost(p);
    g->target->set_Value(engine::ObjectRef(Plain({})));
    p->Play();
    ASSERT_EQ(g->instances.size(), 1u);
    // With a life of 0 there is nothing to divide the age by, so the fade must start at its end
    // value of 1. The snapshot still exists for this one stay and goes at the next.
    EXPECT_FLOAT_EQ(g->instances[0]->mat->GetVector(render::ShaderIDs::GhostShadowParam1).x, 1);
    p->Goto(0.25f);
    Frame();
    EXPECT_TRUE(g->instances.empty());
}

// Uses two different clips on two players, one with a pass subscription and a glow reference, the
// other with a glow reference only. Their nodes are destroyed in mid span, so neither an exit nor
// a Stop can do the release; destruction itself has to.
TEST_F(GhostShadow, ClipsDestroyedMidSpanReleaseTheirPassAndGlowReferences) {
    auto* p = Load(Timeline("PlayerGhostShadow", R"("firetime": 0, "duration": 2, "spawnCount": 2)"));
    Ghost(p)->target->set_Value(engine::ObjectRef(Plain({})));
    auto* d = Load(Timeline("PlayerDissolve", R"("firetime": 0, "duration": 2)"));
    d->gameObject()->GetComponentInChildren<PlayerDissolve>(true)->target->set_Value(
        engine::ObjectRef(engine::GameObject::Create("other")));
    const int64_t start = engine::RenderDevice::counters().meshesLive();
    p->Play();
    d->Play();
    EXPECT_EQ(Subscribers(), 1u);
    // One reference from each clip, so a release missed by either would show below as a count
    // other than 0.
    EXPECT_EQ(render::ScreenGlow::RefCount(), 2);
    engine::DestroyImmediate(Ghost(p)->gameObject());
    engine::DestroyImmediate(d->gameObject()->GetComponentInChildren<PlayerDissolve>(true)->gameObject());
    EXPECT_EQ(Subscribers(), 0u);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
    EXPECT_EQ(engine::RenderDevice::counters().meshesLive(), start);
    // The players go on without them.
    p->Goto(1);
    d->Goto(1);
    Frame();
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

// Gives these tests their own suite without the shader and material set-up above.
class EffectChain : public DirectorFixture {};

TEST_F(EffectChain, TheLineRunsBetweenTheOffsetEndsAndHidesOnlyOnReverseExitAndStop) {
    // The clip covers 0.5 to 1.5, so 0.75 and 1 lie inside it, 1.75 after it and 0.25 before it.
    auto* p = Load(
        Timeline("PlayEffectChain", R"("firetime": 0.5, "duration": 1, "offsetA": [0, 1, 0], "offsetB": [1, 0, 0])"));
    auto* a = engine::GameObject::Create("a");
    auto* b = engine::GameObject::Create("b");
    b->transform()->set_position({4, 0, 0});
    b->transform()->set_rotation(engine::Quaternion::Euler(0, 90, 0));  // its offset turns to -z
    auto* line = engine::GameObject::Create("line")->AddComponent<engine::LineRenderer>();
    line->set_positionCount(5);
    // Starts in local space on purpose, so the later check shows that the clip itself switches the
    // line to world space.
    line->useWorldSpace = false;
    auto* clip = p->gameObject()->GetComponentInChildren<PlayEffectChain>(true);
    clip->targetA->set_Value(engine::ObjectRef(a->transform()));
    clip->targetB->set_Value(engine::ObjectRef(b->transform()));
    clip->lineRenderer->set_Value(engine::ObjectRef(line));
    p->Play();
    p->Goto(0.75f);
    Frame();
    EXPECT_TRUE(line->enabled());
    EXPECT_TRUE(line->useWorldSpace);
    // End a is the origin plus its offset. The quarter turn about y takes b's offset (1, 0, 0) to
    // (0, 0, -1), so its end is (4, 0, -1).
    const engine::Vector3 pa(0, 1, 0), pb(4, 0, -1);
    for (int i = 0; i < 5; ++i) {
        // The five points are spread evenly from end to end: point 0 is a's end, point 4 is b's,
        // and point 2 is the middle, (2, 0.5, -0.5).
        engine::Vector3 want = pa + (pb - pa) * (float(i) / 4);
        EXPECT_NEAR((line->GetPosition(i) - want).magnitude(), 0, 1e-5f) << i;
    }
    // A forward exit keeps the line where it was.
    a->transform()->set_position({9, 9, 9});
    p->Goto(1.75f);
    Frame();
    EXPECT_TRUE(line->enabled());
    EXPECT_NEAR((line->GetPosition(4) - pb).magnitude(), 0, 1e-5f);
    // Back into the span and out before its start: hidden.
    p->Goto(1);
    Frame();
    EXPECT_TRUE(line->enabled());
    // Inside the span the line follows its targets again: a's new place (9, 9, 9) plus the offset
    // (0, 1, 0).
    EXPECT_NEAR((line->GetPosition(0) - engine::Vector3(9, 10, 9)).magnitude(), 0, 1e-5f);
    p->Goto(0.25f);
    Frame();
    EXPECT_FALSE(line->enabled());
    // Stop hides it as well.
    p->Goto(1);
    Frame();
    EXPECT_TRUE(line->enabled());
    p->Stop();
    EXPECT_FALSE(line->enabled());
}

}  // namespace
}  // namespace directortest
