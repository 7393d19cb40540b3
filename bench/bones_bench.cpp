// One frame of bone physics: 100 chains of 20 bones, each chain tested against 4 colliders (two
// spheres, two capsules), their nodes swaying, through the real frame points (the reset step
// before animation and the simulation in LateUpdate). The reference runs the same Verlet steps
// (integration, elasticity, stiffness, colliders, lengths, bone turns) over plain arrays with no
// scene nodes, so the difference is the node reads and writes. Also counts the allocations of a
// steady frame (expected: none).
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <cmath>
#include <vector>

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/runtime/Time.h"
#include "engine/scene/FramePoints.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/FrameworkTypes.h"
#include "render/RenderModuleTypes.h"
#include "render/bones/DynamicBone.h"
#include "variables/VariablesTypes.h"
#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using render::DynamicBone;
using render::DynamicBoneCollider;

namespace {

constexpr int kChains = 100, kBones = 20, kColliders = 4;
constexpr float kDt = 1.0f / 60;

// Chains stand on a 10 by 10 grid, 3 units apart: chain 23 is column 3, row 2, so it sways about
// (9, 0, 6). The result depends on nothing but the chain and the frame number, so both benchmarks
// move their hosts along the same path.
Vector3 Sway(int chain, int frame) {
    const float t = float(frame) * kDt;
    return Vector3(float(chain % 10) * 3 + 0.4f * std::sin(t * 3 + float(chain)), 0,
                   float(chain / 10) * 3 + 0.3f * std::cos(t * 2));
}

// Collider placement relative to a chain's host, shared by both sides.
struct ColliderSpec {
    Vector3 offset;
    // A height of 0 gives a sphere. For a capsule the height is the full length, round ends
    // included.
    float radius, height;
};
const ColliderSpec kSpecs[kColliders] = {{Vector3(0.3f, -3, 0), 0.4f, 0},
                                         {Vector3(-0.3f, -8, 0.2f), 0.5f, 0},
                                         {Vector3(0, -12, 0.4f), 0.3f, 2.0f},
                                         {Vector3(0.2f, -16, -0.3f), 0.35f, 2.5f}};

struct NodeScene {
    std::shared_ptr<engine::ManualClock> clock = engine::Time::UseManualClock();
    std::vector<GameObject*> hosts;
    std::vector<DynamicBone*> chains;
    int frame = 0;
    NodeScene() {
        // Types are registered before the first object or component is created.
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        app::RegisterAppTypes();
        assets::RegisterAssetsTypes();
        CoreFoundation::RegisterVariablesTypes();
        render::RegisterRenderModuleTypes();
        for (int c = 0; c < kChains; ++c) {
            GameObject* host = GameObject::Create("Host");
            host->transform()->set_position(Sway(c, 0));
            // The parent moves down one bone on each pass, giving a single unbranched line under
            // the host. Bone 0 sits at the host's origin and each later one hangs 1 unit below the
            // last, so the tip rests at y = -19.
            engine::Transform* parent = host->transform();
            engine::Transform* root = nullptr;
            for (int b = 0; b < kBones; ++b) {
                GameObject* bone = GameObject::Create("Bone");
                bone->transform()->SetParent(parent, false);
                bone->transform()->set_localPosition(b == 0 ? Vector3() : Vector3(0, -1, 0));
                if (!root) root = bone->transform();
                parent = bone->transform();
            }
            auto* chain = host->AddComponent<DynamicBone>();
            chain->root = engine::Ref<engine::Transform>(root);
            chain->updateRate = 0;  // a full step every frame
            chain->radius = 0.1f;
            for (const ColliderSpec& s : kSpecs) {
                GameObject* g = GameObject::Create("Collider");
                // Colliders hang from the host, not from a bone, so they follow the sway but do
                // not turn with the chain.
                g->transform()->SetParent(host->transform(), false);
                g->transform()->set_localPosition(s.offset);
                auto* col = g->AddComponent<DynamicBoneCollider>();
                col->colliderRadius = s.radius;
                col->height = s.height;
                col->direction = DynamicBoneCollider::Direction::Y;
                chain->colliders.emplace_back(col);
            }
            hosts.push_back(host);
            chains.push_back(chain);
        }
        // This has to come after the root and the colliders are set on every chain.
        engine::Lifecycle::RunStartAndUpdate();  // Start builds the chains
    }
    // The benchmark library may call a benchmark function more than once, so the scene, the hooks
    // and the clock are reset here for the next run.
    ~NodeScene() {
        engine::SceneManager::UnloadAll();
        engine::FramePoints::BeforeAnimation().Clear();
        engine::Time::UseManualClock();
    }
    // The hosts move after the clock step and before the reset, so the rest pose and the
    // simulation both see this frame's host position. The array version keeps the same order:
    // move, reset, step.
    void Frame() {
        clock->Advance(kDt);
        engine::Time::BeginFrame();
        ++frame;
        for (int c = 0; c < kChains; ++c) hosts[size_t(c)]->transform()->set_position(Sway(c, frame));
        engine::FramePoints::BeforeAnimation().Run();
        engine::Lifecycle::RunLateUpdate();
        engine::Time::EndFrame();
    }
};

// The same chains as flat arrays: rest local poses, world poses and the particle pairs.
struct ArrayChains {
    struct Chain {
        // The host position now and at the last step. Both start equal, so the first step sees no
        // jump.
        Vector3 host, prevHost;
        Vector3 restLocal[kBones];
        Quaternion restRot[kBones];
        // These hold the rest pose after Reset, and the simulated pose once Step has finished.
        Vector3 worldPos[kBones];
        Quaternion worldRot[kBones];
        // There is no stored velocity: it is the difference between the two positions, in units
        // per frame.
        Vector3 pos[kBones], prev[kBones];
        // The ends of each collider's inner segment; for a sphere both are its centre.
        Vector3 c0[kColliders], c1[kColliders];
        float r[kColliders];
    };
    std::vector<Chain> chains = std::vector<Chain>(kChains);
    int frame = 0;
    float damping = 0.1f, elasticity = 0.1f, stiffness = 0.1f, radius = 0.1f;
    ArrayChains() {
        for (int c = 0; c < kChains; ++c) {
            Chain& ch = chains[size_t(c)];
            ch.host = ch.prevHost = Sway(c, 0);
            for (int b = 0; b < kBones; ++b) {
                ch.restLocal[b] = b == 0 ? Vector3() : Vector3(0, -1, 0);
                ch.restRot[b] = Quaternion::identity();
            }
            Reset(ch);
            // Equal current and previous positions mean that the particles start without speed.
            for (int b = 0; b < kBones; ++b) ch.pos[b] = ch.prev[b] = ch.worldPos[b];
        }
    }
    // The rest pose under the host (the reset step).
    static void Reset(Chain& ch) {
        // Walks from the root to the tip, carrying the position and rotation built so far. Every
        // rest rotation is the identity, so bone b lands b units straight below the host.
        Quaternion rot = Quaternion::identity();
        Vector3 at = ch.host;
        for (int b = 0; b < kBones; ++b) {
            at = at + rot * ch.restLocal[b];
            rot = rot * ch.restRot[b];
            ch.worldPos[b] = at;
            ch.worldRot[b] = rot;
        }
        for (int k = 0; k < kColliders; ++k) {
            // Half the length of the capsule's inner segment. Height 2 with radius 0.3 gives 0.7,
            // so with the offset of -12 the ends lie at y = -12.7 and -11.3. A sphere would give a
            // negative value, which is clamped to 0.
            const float h = std::max(kSpecs[k].height * 0.5f - kSpecs[k].radius, 0.0f);
            // The offset is added without a rotation, because the hosts move but do not turn.
            ch.c0[k] = ch.host + kSpecs[k].offset - Vector3(0, h, 0);
            ch.c1[k] = ch.host + kSpecs[k].offset + Vector3(0, h, 0);
            ch.r[k] = kSpecs[k].radius;
        }
    }
    // Needs a fresh Reset, since worldPos and worldRot are read as the rest pose before the last
    // loop overwrites them.
    void Step(Chain& ch) {
        const Vector3 move = ch.host - ch.prevHost;
        ch.prevHost = ch.host;
        (void)move;  // inert is 0
        // The root particle is pinned to the bone. Its old position is still kept as the previous
        // one.
        ch.prev[0] = ch.pos[0];
        ch.pos[0] = ch.worldPos[0];
        for (int b = 1; b < kBones; ++b) {
            const Vector3 v = ch.pos[b] - ch.prev[b];
            ch.prev[b] = ch.pos[b];
            // Damping of 0.1 carries 90% of the last displacement into this step.
            ch.pos[b] += v * (1 - damping);
        }
        const float s = stiffness;  // weight 1
        for (int b = 1; b < kBones; ++b) {
            // The parent has already been corrected in this pass, so a change at the root reaches
            // the tip within one step.
            const int p0 = b - 1;
            const float rest = Vector3::Distance(ch.worldPos[p0], ch.worldPos[b]);
            // The rest offset is measured from the parent's simulated particle, so the target
            // moves with the chain.
            const Vector3 restPoint = ch.pos[p0] + ch.worldRot[p0] * ch.restLocal[b];
            ch.pos[b] += (restPoint - ch.pos[b]) * elasticity;
            const Vector3 d = restPoint - ch.pos[b];
            // Stiffness limits how far the particle may be from its rest point. With a link of 1
            // and stiffness 0.1 the limit is 1.8: at distance 2, a tenth of the gap is closed,
            // leaving 1.8. The limit is not negative here, so the division is reached only with a
            // length above zero.
            const float len = d.magnitude(), maxLen = rest * (1 - s) * 2;
            if (len > maxLen) ch.pos[b] += d * ((len - maxLen) / len);
            for (int k = 0; k < kColliders; ++k) {
                if (ch.c0[k] == ch.c1[k]) DynamicBoneCollider::OutsideSphere(ch.pos[b], radius, ch.c0[k], ch.r[k]);
                else DynamicBoneCollider::OutsideCapsule(ch.pos[b], radius, ch.c0[k], ch.c1[k], ch.r[k]);
            }
            // The link length is restored last, after the colliders have pushed. A link stretched
            // to 1.2 is pulled in by 0.2, and a short one gives a negative factor and is pushed
            // out. Coinciding particles have no direction and are left alone.
            const Vector3 dd = ch.pos[p0] - ch.pos[b];
            const float l = dd.magnitude();
            if (l > 0) ch.pos[b] += dd * ((l - rest) / l);
        }
        // Bone turns: each parent turns toward its child's particle; children inherit the turn.
        for (int b = 1; b < kBones; ++b) {
            // Must run from root to tip: the child first takes over the parent's new rotation,
            // then is turned itself on the next pass. The tip has no child to aim at and keeps
            // what it inherited.
            const int p0 = b - 1;
            const Vector3 v = ch.worldRot[p0] * ch.restLocal[b];
            const Quaternion turned = Quaternion::FromToRotation(v, ch.pos[b] - ch.pos[p0]) * ch.worldRot[p0];
            ch.worldRot[p0] = turned;
            ch.worldRot[b] = turned * ch.restRot[b];
            ch.worldPos[b] = ch.pos[b];
        }
    }
    void Frame() {
        ++frame;
        for (int c = 0; c < kChains; ++c) {
            Chain& ch = chains[size_t(c)];
            ch.host = Sway(c, frame);
            Reset(ch);
            Step(ch);
        }
    }
};

void BM_BoneChainsOnSceneNodes(benchmark::State& state) {
    NodeScene scene;
    // Ten warm-up frames run before the allocation count is read, so buffers that grow at first
    // use are not charged to the steady frames.
    for (int i = 0; i < 10; ++i) scene.Frame();
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        scene.Frame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
    // The chains are built alike, so the first one's particle count stands for each of them.
    state.counters["particles"] = double(scene.chains[0]->parts().size() * scene.chains.size());
}

void BM_BoneChainsOnPlainArrays(benchmark::State& state) {
    ArrayChains chains;
    for (int i = 0; i < 10; ++i) chains.Frame();
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        chains.Frame();
        // Marks the first chain's tip as used, so that the compiler keeps the simulation's result.
        benchmark::DoNotOptimize(chains.chains[0].pos[kBones - 1]);
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
}

BENCHMARK(BM_BoneChainsOnSceneNodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoneChainsOnPlainArrays)->Unit(benchmark::kMicrosecond);

}  // namespace

VANTOR_BENCHMARK_MAIN();
