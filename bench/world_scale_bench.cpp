// The world at scale: 100, 1,000 and 10,000 objects on a navigation mesh, each walking with its
// movement component, admitted to the registry inside the area of interest, the local player
// among them crossing position triggers, every object's node drawn by the game's forward pipeline
// (main camera and the main light's shadow camera) on the recording device. One iteration is one
// frame: the move requests, the world's update passes (area of interest, registry, late update)
// and the engine frame that renders.
//
// The bound does the same steps over plain arrays: each object's step with the movement's probe
// (the same mesh picks and mesh ray, once per object and frame), the squared distances to the
// player sorted (as often as the show pass runs), the trigger tests in a loop, and a frustum test
// per object for both cameras with the visible ones sorted and appended to a reserved array of
// draw records. Both count the operator-new allocations of the measured frames.
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "assets/CameraManager.h"
#include "engine/math/GeometryUtility.h"
#include "engine/math/Quaternion.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/MainLight.h"
#include "render/RenderPipelineCore.h"
#include "support/CountingNew.h"
#include "world/AoiManager.h"
#include "world/BaseComponent.h"
#include "world/BaseObject.h"
#include "world/GameObjectBase.h"
#include "world/MovementComponent.h"
#include "world/ObjectManager.h"
#include "world/PosTriggerMgr.h"
#include "world/WorldRectX.h"
#include "world/WorldServices.h"

using namespace vantor;
using namespace vantor::GameWorld;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float kHalf = 100;  // the floor is 200 x 200 m
constexpr float kSpeed = 4, kDt = 1.0f / 60;

// A floor of 2 m quads with 4 m pillars (holes) every 20 m.
std::unique_ptr<engine::NavMesh> BuildFloor() {
    std::vector<Vector3> v;
    std::vector<int> idx;
    const int cells = int(kHalf);  // 2 m each
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            if (i % 10 >= 4 && i % 10 < 6 && j % 10 >= 4 && j % 10 < 6) continue;
            const int b = int(v.size());
            const float x = float(i) * 2 - kHalf, z = float(j) * 2 - kHalf;
            v.insert(v.end(), {{x, 0, z}, {x, 0, z + 2}, {x + 2, 0, z + 2}, {x + 2, 0, z}});
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    engine::NavMeshBuildSettings settings;
    settings.cellSize = 0.4f;  // 200 m within the build's grid limit
    return engine::NavMesh::Build(v, idx, settings);
}

// Where the objects start and which way they walk; the same for both sides.
struct Layout {
    std::vector<Vector3> at, dir;
    explicit Layout(int n) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-kHalf + 5, kHalf - 5), ang(0, 6.2831853f);
        for (int i = 0; i < n; ++i) {
            Vector3 p;
            while (!GameObjectBase::PickNavmeshPosSafe({pos(rng), 0, pos(rng)}, p)) {}  // not in a pillar
            at.push_back(p);
            const float a = ang(rng);
            dir.push_back({std::cos(a), 0, std::sin(a)});
        }
    }
};

// One trigger for every ten objects, on a grid over the floor: circles, in/out circles, squares.
struct TriggerSpot {
    int kind;
    Vector2 c;
};
std::vector<TriggerSpot> TriggerSpots(int n) {
    std::vector<TriggerSpot> spots;
    const int count = std::max(1, n / 10), side = int(std::ceil(std::sqrt(double(count))));
    const float step = 2 * (kHalf - 5) / float(side);
    for (int i = 0; i < count; ++i)
        spots.push_back({i % 10 < 5 ? 0 : (i % 10 < 8 ? 1 : 2), Vector2(-kHalf + 5 + step * (float(i % side) + 0.5f),
                                                                        -kHalf + 5 + step * (float(i / side) + 0.5f))});
    return spots;
}

struct QuietPeers : IAvatarServices, IHeadPanelServices {
    void AutoTrackAnimatorUpdate() override {}
    void SimpleObjectUpdate(float) override {}
    void SkinComponentUpdateStatic() override {}
    std::vector<std::string> MountPointNames(int) override { return {}; }
    void Update() override {}
};

// The cameras both sides draw with: the main camera over the middle of the floor, looking down
// at an angle, and the sun's shadow camera placed by the main light.
struct Cameras {
    engine::Camera* main = nullptr;
    render::MainLight* light = nullptr;
    void Make() {
        engine::Screen::SetResolution(1280, 720);
        engine::TagManager::SetLayerName(20, "LocalPlayer");
        engine::TagManager::SetLayerName(21, "Player");
        engine::GameObject* m = engine::GameObject::Create("Main");
        m->transform()->SetPositionAndRotation({0, 45, -70}, engine::Quaternion::Euler(40, 0, 0));
        main = m->AddComponent<engine::Camera>();
        auto* manager = m->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        engine::GameObject* sun = engine::GameObject::Create("Sun");
        sun->transform()->set_rotation(engine::Quaternion::LookRotation(Vector3(0, -1, 0.2f), Vector3::up()));
        engine::Light* l = sun->AddComponent<engine::Light>();
        light = sun->AddComponent<render::MainLight>();
        light->mainLight = l;
    }
};

struct ScaleWorld {
    // A client runtime of its own: registry, triggers, area of interest and scene start empty for
    // every run and go with it.
    benchsupport::BenchRuntime fresh;
    bool typesRegistered = (benchsupport::RegisterAllTypes(), true);
    std::unique_ptr<engine::Shader> shader =
        engine::Shader::Parse("shader Bench/Lit\npass ForwardBase\npass CastShadow\n", "lit.shader");
    engine::Material material{shader.get()};
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::NavMesh> mesh;
    QuietPeers peers;
    NullTimelineServices timeline;
    AoiManagerService aoi;
    render::RenderPipelineCoreAsset asset;
    Cameras cameras;
    std::unique_ptr<engine::Player> player;
    std::vector<MovementComponent*> movers;
    std::vector<Vector3> dirs;
    long fired = 0;
    std::function<void(engine::Variant)> onTrigger = [this](engine::Variant) { ++fired; };
    // The world's clock starts just before the area of interest's first show pass (every 3 s),
    // so the warm-up frames include one.
    float now = 2.9f;

    explicit ScaleWorld(int n) {
        engine::SceneManager::UnloadAll();
        engine::SceneManager::CreateScene("World");
        CoreFoundation::Log::SetLogHandler(nullptr);
        clock = engine::Time::UseManualClock();
        mesh = BuildFloor();
        engine::NavMesh::SetActive(mesh.get());
        WorldPeers::Install({&peers, &timeline, &peers, &aoi});
        cameras.Make();
        engine::GraphicsSettings::set_renderPipelineAsset(&asset);
        render::RenderPipelineCore::SetShadowMapMode(render::eShadowMapMode::High);
        player = std::make_unique<engine::Player>();

        ObjectManager& om = ObjectManager::Instance();
        om.LocalPlayerID = 1;
        AoiManager& a = AoiManager::Instance();
        a.Init(&om, 1);
        a.LimitPolicy->InitGameIdTypeRanges(0, 1, uint32_t(n) + 2);
        a.LimitPolicy->SetLimit(0, 200, 400, 60);
        auto cb = engine::VariantTraits<std::function<void(engine::Variant)>>::To(onTrigger).AsFunction();
        for (const TriggerSpot& s : TriggerSpots(n)) {
            if (s.kind == 0) PosTriggerMgr::AddCircleTrigger(cb, nullptr, s.c, 2, false);
            if (s.kind == 1) PosTriggerMgr::AddInOutCircleTrigger(cb, nullptr, s.c, 2);
            if (s.kind == 2) PosTriggerMgr::AddRectTrigger(cb, nullptr, s.c, 2);
        }
        Layout layout(n);
        std::function<void(engine::Variant)> noop = [](engine::Variant) {};
        auto ready = engine::VariantTraits<std::function<void(engine::Variant)>>::To(noop).AsFunction();
        for (int i = 0; i < n; ++i) {
            BaseObject* o = om.Create(i + 1, "npc");
            o->Initialize(i + 1, 0, "npc", "o", nullptr, nullptr);
            o->ObjectGuid = i + 1;
            if (i == 0) o->SetIsBlongToLocalPlayer(true);
            o->SetDataPosition(layout.at[size_t(i)]);
            auto* m = BaseComponent::Create<MovementComponent>(o);
            o->AttachComponent(m);
            m->StopMove(true);
            engine::GameObject* node = o->Graph();
            node->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::Cube());
            node->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(&material);
            o->RegisterReadyCallBack(nullptr, ready);
            o->IsObjectScriptReady = true;
            o->SetActive(true);  // shown, as the scripts answer the show request
            om.Add(o);
            movers.push_back(m);
            dirs.push_back(layout.dir[size_t(i)]);
        }
    }
    ~ScaleWorld() {
        engine::GraphicsSettings::set_renderPipelineAsset(nullptr);
        engine::NavMesh::SetActive(nullptr);
        engine::SceneManager::UnloadAll();
        WorldPeers::Clear();
    }
    void Frame() {
        clock->Advance(kDt);
        // Each object keeps walking its way, turning round at a dead end.
        for (size_t i = 0; i < movers.size(); ++i)
            if (!movers[i]->MoveDirection(dirs[i], 1, kSpeed, 6)) dirs[i] = -dirs[i];
        WorldServices& w = WorldServices::Instance();
        w.AoiUpdate(now += kDt);
        w.Update(now);
        w.LateUpdate(now);
        player->RunFrame();
    }
};

void BM_WorldScaleFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    ScaleWorld w(n);
    for (int i = 0; i < 30; ++i) w.Frame();  // admitted, ready, walking; lists grown
    const size_t draws = size_t(std::count_if(engine::RenderDevice::trace().records().begin(),
                                              engine::RenderDevice::trace().records().end(),
                                              [](const engine::TraceRecord& r) { return r.isDraw(); }));
    if (draws == 0) {
        state.SkipWithError("nothing drawn");
        return;
    }
    const uint64_t probes = MovementComponent::navQueryCount();
    const size_t allocs = bench::gAllocs.load();
    w.fired = 0;
    for (auto _ : state) w.Frame();
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / frames;
    state.counters["probes/frame"] = double(MovementComponent::navQueryCount() - probes) / frames;
    state.counters["draws/frame"] = double(draws);
    state.counters["triggers fired"] = double(w.fired);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// ---- the bound ----

struct Draw {
    const engine::Material* material;
    float depth;
};

void BM_PlainArraysFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    // The same mesh and cameras, placed as the subject's are.
    ScaleWorld setup(0);
    for (int i = 0; i < 3; ++i) setup.Frame();  // the light places its shadow camera
    engine::Camera* cams[2] = {setup.cameras.main, setup.cameras.light->shadowCamera()};
    if (!cams[1]) {
        state.SkipWithError("no shadow camera");
        return;
    }
    const engine::NavMesh* mesh = engine::NavMesh::Active();
    Layout layout(n);
    std::vector<Vector3> pos = layout.at, dir = layout.dir;
    std::vector<float> dist(static_cast<size_t>(n));
    struct Plain {
        int kind;
        Vector2 c;
        WorldRectX rect;
        bool inCircle = false;
    };
    std::vector<Plain> triggers;
    for (const TriggerSpot& s : TriggerSpots(n)) {
        Plain p{s.kind, s.c, {}};
        if (s.kind == 2) p.rect.FromCenterPos(s.c, 2);
        triggers.push_back(p);
    }
    std::vector<Draw> draws;
    draws.reserve(size_t(2 * n));
    std::vector<engine::TraceRecord> records;
    records.reserve(size_t(2 * n));
    const engine::Bounds cube = engine::Mesh::Cube()->bounds();
    auto sqr = [](Vector2 a, Vector2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    long fired = 0;
    float now = setup.now, lastShow = 0;
    const float kShowEvery = AoiManager::Instance().showUpdateDelay;
    const size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        // Steps on the mesh, each with the movement's probe: the ground under the object and
        // under a point far ahead, the mesh ray between them, the ground where the step ends.
        const Vector3 before = pos[0];
        for (size_t i = 0; i < pos.size(); ++i) {
            Vector3 s, t = pos[i] + dir[i] * 100.0f;
            engine::NavMeshHit hit;
            if (!GameObjectBase::PickNavmeshPosSafe(pos[i], s)) continue;
            GameObjectBase::PickNavmeshPosSafe(t, t);
            mesh->Raycast(s, t, hit);
            const Vector3 d = hit.position - pos[i];
            if (d.x * d.x + d.z * d.z < 0.36f) {  // a dead end: turn round
                dir[i] = -dir[i];
                continue;
            }
            Vector3 next = pos[i] + dir[i] * (kSpeed * kDt);
            if (GameObjectBase::PickNavmeshYSafe(next.x, next.y, next.z)) pos[i] = next;
        }
        // Area of interest: distances to the player, sorted, as often as the show pass runs.
        if ((now += kDt) - lastShow > kShowEvery) {
            lastShow = now;
            for (size_t i = 0; i < pos.size(); ++i) dist[i] = (pos[i] - pos[0]).sqrMagnitude();
            std::sort(dist.begin(), dist.end());
        }
        // The player's move against the triggers.
        const Vector2 from(before.x, before.z), to(pos[0].x, pos[0].z);
        for (Plain& p : triggers) {
            bool hit = false;
            if (p.kind == 0) {
                hit = sqr(from, p.c) >= 4 && sqr(to, p.c) <= 4;
            } else if (p.kind == 1) {
                const bool in = sqr(to, p.c) < 4;
                hit = (sqr(from, p.c) < 4) != in || (in && !p.inCircle);
                p.inCircle = in;
            } else {
                hit = from == to ? p.rect.IsPointInRect(to) : p.rect.IsLineCrossRect(from, to);
            }
            if (hit) ++fired;
        }
        // Both cameras: cull, sort front to back, record.
        records.clear();
        for (engine::Camera* cam : cams) {
            engine::Plane planes[6];
            engine::GeometryUtility::CalculateFrustumPlanes(cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                                            planes);
            const Vector3 eye = cam->transform()->position();
            draws.clear();
            for (const Vector3& p : pos) {
                engine::Bounds b(p + cube.center, cube.size());
                if (engine::GeometryUtility::TestPlanesAABB(planes, b))
                    draws.push_back({&setup.material, (p - eye).sqrMagnitude()});
            }
            std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.depth < b.depth; });
            engine::TraceRecord r;
            r.kind = engine::TraceKind::DrawRenderer;
            r.camera = cam;
            for (const Draw& d : draws) {
                r.material = d.material;
                records.push_back(r);
            }
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / frames;
    state.counters["draws/frame"] = double(records.size());
    state.counters["triggers fired"] = double(fired);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

BENCHMARK(BM_WorldScaleFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArraysFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

VANTOR_BENCHMARK_MAIN();
