// The area of interest's show pass over 500 candidates (gather from the registry, sort by squared
// distance, force-show and distance stages against a main camera) against a bare std::sort of the
// same distances; 1,000 position triggers evaluated per move of the local player against the same
// circle and rectangle tests in a plain loop. Both count the operator-new allocations of the
// measured passes (expected: none).
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "framework/FrameworkTypes.h"
#include "framework/log/Log.h"
#include "net/NetTypes.h"
#include "support/CountingNew.h"
#include "world/AoiManager.h"
#include "world/BaseObject.h"
#include "world/PosTriggerMgr.h"
#include "world/WorldRectX.h"
#include "world/WorldServices.h"
#include "world/WorldTypes.h"
#include "support/BenchTypes.h"

using namespace vantor;
using namespace vantor::GameWorld;
using engine::Vector2;
using engine::Vector3;

namespace {

void RegisterTypesOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    RegisterWorldTypes();
}

// Objects scattered within 60 m of the origin on the ground, the first tenth of them players.
std::vector<Vector3> Scatter(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-60, 60);
    std::vector<Vector3> p(static_cast<size_t>(n));
    for (auto& v : p) v = {d(rng), 0, d(rng)};
    return p;
}

// The base object walks a 10 m circle, a little each pass.
Vector3 BaseAt(int step) { return {10 * std::cos(step * 0.05f), 0, 10 * std::sin(step * 0.05f)}; }

// The registry as the manager sees it, with show requests counted instead of sent to scripts.
struct QuietRegistry : IObjectProvider {
    void ForEach(const std::function<void(BaseObject*)>& f) override {
        for (BaseObject* o : objects) f(o);
    }
    BaseObject* GetObjectByGameID(int64_t) override { return nullptr; }
    void RequestShowObject(int64_t, bool) override { ++requests; }
    std::vector<BaseObject*> objects;
    long requests = 0;
};

void BM_AoiShowPass(benchmark::State& state) {
    RegisterTypesOnce();
    engine::SceneManager::UnloadAll();
    engine::SceneManager::CreateScene("World");
    CoreFoundation::Log::SetLogHandler(nullptr);
    auto* camNode = engine::GameObject::Create("Main");
    camNode->set_tag("MainCamera");
    camNode->AddComponent<engine::Camera>();
    camNode->transform()->SetPositionAndRotation({0, 25, -30}, engine::Quaternion::Euler(35, 0, 0));

    QuietRegistry registry;
    AoiManager& aoi = AoiManager::Instance();
    aoi.Init(&registry, 2);
    aoi.LimitPolicy->InitGameIdTypeRanges(0, 1000, 2000);  // npcs
    aoi.LimitPolicy->InitGameIdTypeRanges(1, 2000, 3000);  // players
    aoi.LimitPolicy->SetLimit(0, 40, 200, 30);
    aoi.LimitPolicy->SetLimit(1, 20, 100, 30);
    BaseObject* base = BaseObject::New();
    base->ObjectGuid = 1;
    aoi.SetBaseObject(base, 1);
    std::vector<Vector3> at = Scatter(int(state.range(0)));
    for (size_t i = 0; i < at.size(); ++i) {
        BaseObject* o = BaseObject::New();
        o->ObjectGuid = i % 10 == 0 ? int64_t(2000 + i) : int64_t(1000 + i);
        o->IsObjectScriptReady = true;
        o->SetDataPosition(at[i]);
        registry.objects.push_back(o);
        if (i % 50 == 0) aoi.LimitPolicy->AddForceShow(o);
    }
    aoi.LimitPolicy->OnAdd(registry.objects[0], base);  // keeps the main camera
    int step = 0;
    base->SetDataPosition(BaseAt(step));
    aoi.ShowPass();  // warm: the candidate list reaches its size
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        base->SetDataPosition(BaseAt(++step));
        aoi.ShowPass();
    }
    state.counters["allocs/pass"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    state.counters["requests/pass"] = double(registry.requests) / double(state.iterations() + 1);
    engine::SceneManager::UnloadAll();
    CoreFoundation::Log::SetLogHandler(std::make_shared<CoreFoundation::Log::DefaultLogHandler>());
}
BENCHMARK(BM_AoiShowPass)->Arg(500);

// The reference: the same squared distances to the same moving point, sorted.
void BM_StdSortDistances(benchmark::State& state) {
    std::vector<Vector3> at = Scatter(int(state.range(0)));
    std::vector<float> d(at.size());
    int step = 0;
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        Vector3 b = BaseAt(++step);
        for (size_t i = 0; i < at.size(); ++i) d[i] = (at[i] - b).sqrMagnitude();
        std::sort(d.begin(), d.end());
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["allocs/pass"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
}
BENCHMARK(BM_StdSortDistances)->Arg(500);

// ---- position triggers ----

// Triggers on a 15 m grid (circles, in/out circles and squares of 2 m half size); the player walks
// the lanes between them, so every move runs every test and none fires.
struct TriggerField {
    struct Spot {
        int kind;  // 0 circle, 1 in/out circle, 2 square
        Vector2 c;
    };
    std::vector<Spot> spots;
    explicit TriggerField(int n) {
        int side = int(std::ceil(std::sqrt(double(n))));
        for (int i = 0; i < n; ++i)
            spots.push_back(
                {i % 10 < 5 ? 0 : (i % 10 < 8 ? 1 : 2), Vector2(float(i % side) * 15, float(i / side) * 15)});
    }
    // Back and forth along one lane.
    static Vector3 Walk(int step) {
        int t = step % 800;
        float x = float(t < 400 ? t : 800 - t) * 1.2f;
        return {x, 0, 157.5f};
    }
};

void BM_PosTriggersPerMove(benchmark::State& state) {
    RegisterTypesOnce();
    engine::SceneManager::UnloadAll();
    engine::SceneManager::CreateScene("World");
    CoreFoundation::Log::SetLogHandler(nullptr);
    long fired = 0;
    std::function<void(engine::Variant)> hit = [&fired](engine::Variant) { ++fired; };
    auto cb = engine::VariantTraits<std::function<void(engine::Variant)>>::To(hit).AsFunction();
    TriggerField field(int(state.range(0)));
    for (auto& s : field.spots) {
        if (s.kind == 0) PosTriggerMgr::AddCircleTrigger(cb, nullptr, s.c, 2, false);
        if (s.kind == 1) PosTriggerMgr::AddInOutCircleTrigger(cb, nullptr, s.c, 2);
        if (s.kind == 2) PosTriggerMgr::AddRectTrigger(cb, nullptr, s.c, 2);
    }
    BaseObject* me = BaseObject::New();
    me->ObjectGuid = 1;
    int step = 0;
    Vector3 last = TriggerField::Walk(step);
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        Vector3 next = TriggerField::Walk(++step);
        PosTriggerMgr::OnObjectPosChange(me, last, next);
        last = next;
    }
    state.counters["allocs/move"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    state.counters["fired"] = double(fired);
    engine::SceneManager::UnloadAll();
    CoreFoundation::Log::SetLogHandler(std::make_shared<CoreFoundation::Log::DefaultLogHandler>());
}
BENCHMARK(BM_PosTriggersPerMove)->Arg(1000);

// The reference: the same circle, in/out and square tests in a plain loop over a vector.
void BM_PlainTriggerLoop(benchmark::State& state) {
    struct Plain {
        int kind;
        Vector2 c;
        float sqrR;
        WorldRectX rect;
        bool inCircle = false;
    };
    TriggerField field(int(state.range(0)));
    std::vector<Plain> plain;
    for (auto& s : field.spots) {
        Plain p{s.kind, s.c, 4, {}};
        if (s.kind == 2) p.rect.FromCenterPos(s.c, 2);
        plain.push_back(p);
    }
    auto sqr = [](Vector2 a, Vector2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    long fired = 0;
    int step = 0;
    Vector3 last3 = TriggerField::Walk(step);
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        Vector3 next3 = TriggerField::Walk(++step);
        Vector2 from(last3.x, last3.z), to(next3.x, next3.z);
        for (Plain& p : plain) {
            bool hit = false;
            if (p.kind == 0) {
                hit = sqr(from, p.c) >= p.sqrR && sqr(to, p.c) <= p.sqrR;
            } else if (p.kind == 1) {
                bool in = sqr(to, p.c) < p.sqrR;
                hit = (sqr(from, p.c) < p.sqrR) != in || (in && !p.inCircle);
                p.inCircle = in;
            } else {
                hit = from == to ? p.rect.IsPointInRect(to) : p.rect.IsLineCrossRect(from, to);
            }
            if (hit) {
                ++fired;
                break;
            }
        }
        last3 = next3;
        benchmark::ClobberMemory();
    }
    state.counters["allocs/move"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    state.counters["fired"] = double(fired);
}
BENCHMARK(BM_PlainTriggerLoop)->Arg(1000);

}  // namespace

VANTOR_BENCHMARK_MAIN();
