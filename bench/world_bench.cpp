// The registry's per-frame passes (Update + LateUpdate) over ready objects with six components
// each, against the same virtual component updates walked in a plain std::vector. Counts the
// operator-new allocations of the measured frames (expected: none).
// Direction moves of 200 objects every frame on a Recast-built mesh, against the same calls
// re-planned every frame; the mesh point pick against Detour's bare nearest-polygon query.
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "engine/scene/SceneManager.h"
#include "framework/FrameworkTypes.h"
#include "net/NetTypes.h"
#include "framework/log/Log.h"
#include "support/CountingNew.h"
#include "world/BaseComponent.h"
#include "world/BaseObject.h"
#include "world/GameObjectBase.h"
#include "world/MovementComponent.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "world/AoiManager.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"
#include "world/WorldTypes.h"
#include "support/BenchTypes.h"

using namespace vantor;
using namespace vantor::GameWorld;

namespace {

// Times world-update, movement and mesh-query code, each benchmark following the same path:
// prepare the state, run any warm-up passes, copy the running counters, time the loop, then report
// differences divided by the iteration count. Much of that state is process-wide (scene, log
// handler, world peers, clock, active mesh), so the set-ups that touch it start from an unloaded
// scene and undo their installs at the end. The movement and mesh-query benchmarks share MoveWorld
// for this, and the Detour one re-encodes that world's mesh as a tile of its own. Types are
// registered again at each set-up, so registration has to tolerate repeated calls.
void RegisterTypesOnce() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    RegisterWorldTypes();
}

// A slot component with a little work in its update.
class Ticker : public BaseComponent {
public:
    // The slot is passed in so that one class can fill six different component slots of the same
    // object. Readiness is set at once because nothing here has to load.
    Ticker(BaseObject* o, ComponentType slot) : BaseComponent(o) {
        type = slot;
        isReady = true;
    }
    void Update() override { ticks += 1.5f; }
    float ticks = 0;
};

// One object implements both interfaces, which is why its address is passed twice when the peers
// are installed. The empty bodies keep avatar and head panel work out of the measured frame.
struct QuietPeers : IAvatarServices, IHeadPanelServices {
    void AutoTrackAnimatorUpdate() override {}
    void SimpleObjectUpdate(float) override {}
    void SkinComponentUpdateStatic() override {}
    std::vector<std::string> MountPointNames(int) override { return {}; }
    void Update() override {}
};

void BM_Registry_UpdateLateUpdate(benchmark::State& state) {
    engine::SceneManager::UnloadAll();
    RegisterTypesOnce();
    engine::SceneManager::CreateScene("World");
    CoreFoundation::Log::SetLogHandler(nullptr);
    // Static because Install receives plain addresses: the services must outlive the whole run, up
    // to the Clear at the end.
    static QuietPeers peers;
    static NullTimelineServices timeline;
    static AoiManagerService aoi;
    WorldPeers::Install({&peers, &timeline, &peers, &aoi});
    ObjectManager& om = ObjectManager::Instance();
    std::function<void(engine::Variant)> noop = [](engine::Variant) {};
    // The callback goes through a Variant because RegisterReadyCallBack takes the script-side
    // function form. It is converted once and shared by all objects, outside the measured loop.
    auto cb = engine::VariantTraits<std::function<void(engine::Variant)>>::To(noop).AsFunction();
    for (int i = 0; i < state.range(0); ++i) {
        BaseObject* o = om.Create(i + 1, "npc");
        o->Initialize(i + 1, 0, "npc", "o", nullptr, nullptr);
        for (int s = 0; s < 6; ++s) o->AttachComponent(BaseComponent::Create<Ticker>(o, ComponentType(s)));
        o->RegisterReadyCallBack(nullptr, cb);
        o->IsObjectScriptReady = true;
        om.Add(o);
    }
    float now = 0;
    om.Update(now);
    om.Update(now += 0.016f);  // admitted and ready
    // Read after the two passes above, so allocations made while objects are admitted are not
    // charged to the measured frames.
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        om.Update(now += 0.016f);
        om.LateUpdate(now);
    }
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    engine::SceneManager::UnloadAll();
    WorldPeers::Clear();
    CoreFoundation::Log::SetLogHandler(std::make_shared<CoreFoundation::Log::DefaultLogHandler>());
}
BENCHMARK(BM_Registry_UpdateLateUpdate)->Arg(100)->Arg(500);

// The reference: the same objects' component updates and a follow check, in a vector.
struct PlainObject {
    std::unique_ptr<BaseComponent> slots[6];
    // With these defaults the removed test always passes and the follow test always fails, so the
    // second loop of the benchmark costs only its checks, with no work behind them.
    bool ready = true, removed = false;
    bool following = false;
};

void BM_PlainVector_UpdateLateUpdate(benchmark::State& state) {
    RegisterTypesOnce();
    // One owner serves every Ticker. That is enough here, since Ticker's update touches only its
    // own counter.
    BaseObject* owner = BaseObject::New();
    std::vector<PlainObject> objects(size_t(state.range(0)));
    for (auto& o : objects)
        for (int s = 0; s < 6; ++s) o.slots[s] = std::make_unique<Ticker>(owner, ComponentType(s));
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        for (auto& o : objects) {
            if (o.removed) continue;
            for (auto& c : o.slots)
                if (c) c->Update();
        }
        for (auto& o : objects)
            if (!o.removed && o.ready && o.following) benchmark::DoNotOptimize(o);
        // Makes the compiler assume memory is read here, so the tick additions cannot be dropped
        // or merged across frames.
        benchmark::ClobberMemory();
    }
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
}
BENCHMARK(BM_PlainVector_UpdateLateUpdate)->Arg(100)->Arg(500);

// ---- movement ----

// A 100 x 100 m floor of 1 m quads with a row of 4 m pillars (holes) every 10 m.
std::unique_ptr<engine::NavMesh> BuildFloor() {
    std::vector<engine::Vector3> v;
    std::vector<int> idx;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            // Skips cells whose index ends in 4 or 5 on both axes, a block of 2 by 2 quads. For i
            // and j of 4 and 5 the hole spans -46 to -44 on x and z.
            if (i % 10 >= 4 && i % 10 < 6 && j % 10 >= 4 && j % 10 < 6) continue;
            // Taken before the insert, so it is the index of this quad's first corner. Corners are
            // not shared between neighbours: each quad adds four vertices and two triangles, (b,
            // b+1, b+2) and (b, b+2, b+3).
            int b = int(v.size());
            float x = float(i) - 50, z = float(j) - 50;
            v.insert(v.end(), {{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z}});
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    return engine::NavMesh::Build(v, idx);
}

struct MoveWorld {
    // Owned here, while the engine is given only a raw pointer. The destructor therefore clears
    // the active mesh before this member is destroyed.
    std::unique_ptr<engine::NavMesh> mesh;
    std::vector<MovementComponent*> movers;
    // Parallel to movers: entry i is the heading of mover i, and Frame flips its sign when a move
    // is refused.
    std::vector<engine::Vector3> dirs;
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    explicit MoveWorld(int n) {
        engine::SceneManager::UnloadAll();
        RegisterTypesOnce();
        engine::SceneManager::CreateScene("World");
        CoreFoundation::Log::SetLogHandler(nullptr);
        engine::Time::SetClock(clock);
        mesh = BuildFloor();
        // Must come before the objects are placed, because the position pick below searches the
        // active mesh.
        engine::NavMesh::SetActive(mesh.get());
        // The fixed seed gives the kept and re-planned runs the same starting points and headings.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-40, 40), ang(0, 6.2831853f);
        for (int i = 0; i < n; ++i) {
            BaseObject* o = BaseObject::New();
            o->Initialize(i + 1, 0, "npc", "o", nullptr, nullptr);
            engine::Vector3 at;
            while (!GameObjectBase::PickNavmeshPosSafe({pos(rng), 0, pos(rng)}, at)) {}  // not in a pillar
            o->SetDataPosition(at);
            auto* m = BaseComponent::Create<MovementComponent>(o);
            o->AttachComponent(m);
            m->StopMove(true);
            movers.push_back(m);
            float a = ang(rng);
            dirs.push_back({std::cos(a), 0, std::sin(a)});
        }
    }
    ~MoveWorld() {
        engine::NavMesh::SetActive(nullptr);
        engine::SceneManager::UnloadAll();
        engine::Time::UseManualClock();
        CoreFoundation::Log::SetLogHandler(std::make_shared<CoreFoundation::Log::DefaultLogHandler>());
    }
    // One frame: every object asks to keep walking its direction, then steps.
    void Frame(bool replan, int frame) {
        clock->Advance(0.016);
        // Begun after the clock has advanced, so the new frame sees the 16 ms step.
        engine::Time::BeginFrame();
        // Re-planning: a speed that differs from the last one defeats the same-direction check.
        float speed = replan && (frame & 1) ? 4.0001f : 4.0f;
        for (size_t i = 0; i < movers.size(); ++i) {
            // At a dead end the player turns around, as a held stick would be turned.
            if (!movers[i]->MoveDirection(dirs[i], 1, speed, 6)) dirs[i] = -dirs[i];
            movers[i]->Update();
        }
    }
};

void RunMoveDirection(benchmark::State& state, bool replan) {
    MoveWorld w(int(state.range(0)));
    int frame = 0;
    // The frame number runs on into the timed loop (0, 1, 2, then 3), so the speed alternation has
    // no repeat at the boundary.
    for (int i = 0; i < 3; ++i) w.Frame(replan, frame++);  // buffers grown
    uint64_t queries = MovementComponent::navQueryCount();
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) w.Frame(replan, frame++);
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    state.counters["probes/frame"] = double(MovementComponent::navQueryCount() - queries) / double(state.iterations());
}
void BM_MoveDirection_SameDirectionKept(benchmark::State& state) { RunMoveDirection(state, false); }
void BM_MoveDirection_ReplannedEveryFrame(benchmark::State& state) { RunMoveDirection(state, true); }
BENCHMARK(BM_MoveDirection_SameDirectionKept)->Arg(200);
BENCHMARK(BM_MoveDirection_ReplannedEveryFrame)->Arg(200);

std::vector<engine::Vector3> PickPoints() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-45, 45), h(-0.5f, 0.5f);
    // The size is a power of two so that callers can wrap with a mask: index 1024 & 1023 is 0
    // again. Unlike the movers' starting points, these are not filtered and may lie over a hole.
    std::vector<engine::Vector3> pts(1024);
    for (auto& p : pts) p = {pos(rng), h(rng), pos(rng)};
    return pts;
}

void BM_PickNavmeshPosSafe(benchmark::State& state) {
    // Zero objects: only the floor mesh and its activation are wanted.
    MoveWorld w(0);
    auto pts = PickPoints();
    size_t i = 0;
    for (auto _ : state) {
        engine::Vector3 r;
        benchmark::DoNotOptimize(GameObjectBase::PickNavmeshPosSafe(pts[i++ & 1023], r));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PickNavmeshPosSafe);

// Detour's own nearest-polygon query on a tile of the same triangles with its BV tree.
void BM_Detour_FindNearestPoly(benchmark::State& state) {
    MoveWorld w(0);
    engine::NavMeshTriangulation m = w.mesh->CalculateTriangulation();
    // Detour takes vertices as 16-bit cell counts from bmin. The box is 102 m wide, at most 2040
    // steps of 0.05, and 6 m high, 600 steps of 0.01. A vertex at x = -50 becomes 20, and y = 0
    // becomes 300.
    const float cs = 0.05f, ch = 0.01f, bmin[3] = {-51, -3, -51}, bmax[3] = {51, 3, 51};
    std::vector<unsigned short> verts, polys;
    for (const engine::Vector3& v : m.vertices) {
        verts.push_back((unsigned short)std::lround((v.x - bmin[0]) / cs));
        verts.push_back((unsigned short)std::lround((v.y - bmin[1]) / ch));
        verts.push_back((unsigned short)std::lround((v.z - bmin[2]) / cs));
    }
    const int polyCount = int(m.indices.size() / 3);
    // Each polygon takes six entries: three vertex indices, then three edge neighbours. 0xffff
    // marks an edge as a border, so the triangles are not linked, which a nearest-polygon search
    // does not need.
    for (int k = 0; k < polyCount; ++k) {
        for (int e = 0; e < 3; ++e) polys.push_back((unsigned short)m.indices[size_t(3 * k + e)]);
        for (int e = 0; e < 3; ++e) polys.push_back(0xffff);
    }
    // The default filter accepts a polygon only if it shares a flag bit with the include mask, so
    // a flag of 0 would hide every triangle from the query.
    std::vector<unsigned short> flags(size_t(polyCount), 1);
    std::vector<unsigned char> areas(size_t(polyCount), 0);
    dtNavMeshCreateParams p{};
    p.verts = verts.data(), p.vertCount = int(m.vertices.size());
    p.polys = polys.data(), p.polyFlags = flags.data(), p.polyAreas = areas.data();
    p.polyCount = polyCount, p.nvp = 3;
    dtVcopy(p.bmin, bmin), dtVcopy(p.bmax, bmax);
    p.cs = cs, p.ch = ch, p.walkableHeight = 2, p.walkableRadius = 0.5f, p.walkableClimb = 0.4f;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    // The chain stops at the first failure, so each step can rely on the ones before it. With
    // DT_TILE_FREE_DATA the mesh takes ownership of the tile data, hence no separate free at the
    // end.
    if (!dtCreateNavMeshData(&p, &data, &size) || !(nav = dtAllocNavMesh()) ||
        dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA)) || !(query = dtAllocNavMeshQuery()) ||
        dtStatusFailed(query->init(nav, 2048))) {
        state.SkipWithError("detour tile");
        return;
    }
    dtQueryFilter filter;
    auto pts = PickPoints();
    size_t i = 0;
    // The pick's search: a box of the sample distance around a point half of it above.
    const float d = GameObjectBase::DefaultPosSampleDistance(), ext[3] = {d, d, d};
    for (auto _ : state) {
        const engine::Vector3& q = pts[i++ & 1023];
        // The extents are half sizes, so raising the centre by d / 2 makes the box reach from d /
        // 2 below the point to 1.5 d above it.
        const float pos[3] = {q.x, q.y + d / 2, q.z};
        dtPolyRef ref = 0;
        float nearest[3];
        benchmark::DoNotOptimize(query->findNearestPoly(pos, ext, &filter, &ref, nearest));
        benchmark::DoNotOptimize(nearest);
    }
    // The query holds a pointer to the mesh, so it is released first.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
}
BENCHMARK(BM_Detour_FindNearestPoly);

}  // namespace

VANTOR_BENCHMARK_MAIN();
