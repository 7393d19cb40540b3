// 1,000 runners on 20-point looping spline paths, each path run once per frame as its clip or its
// own frame step runs it, against its bound: the same spline evaluated directly on segments
// precomputed once (no locating, speeds, events or facing). Also counts what a frame allocates
// once every point has been passed (expected: none).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "director/path/CurvePath.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;
using namespace vantor::director;
using engine::Vector3;

namespace {

constexpr int kRunners = 1000, kPoints = 20;
constexpr float kPathTime = 1000, kLeg = 10, kDelta = 1.0f / 60;

Vector3 PointOf(int runner, int i) {
    const float a = float(i) / float(kPoints - 1) * 6.2831853f;
    return {std::cos(a) * 10 + float(runner % 40), std::sin(a * 2), std::sin(a) * 10 + float(runner / 40)};
}

struct Rigs {
    engine::GameObject* root = nullptr;
    std::vector<CurvePath*> paths;
    std::vector<engine::Transform*> runners;
    Rigs() {
        root = engine::GameObject::Create("paths");
        for (int r = 0; r < kRunners; ++r) {
            auto* node = engine::GameObject::Create("path");
            node->transform()->SetParent(root->transform(), false);
            auto* runner = engine::GameObject::Create("runner");
            runner->transform()->SetParent(root->transform(), false);
            auto* p = node->AddComponent<CurvePath>();
            p->SetMoveObject(runner->transform());
            p->pathType = PathType::AbsolutePath;
            p->loopType = DirectorLoopType::Loop;
            p->pathTime = kPathTime;
            p->timeScale = kLeg / kPathTime;
            for (int i = 0; i < kPoints; ++i) {
                auto d = std::make_shared<PathPointData>();
                d->position = PointOf(r, i % (kPoints - 1));  // the last point closes the loop
                d->startTimeSub = float(i) / float(kPoints - 1);
                d->pointType = PointType::Curve;
                d->forwardType = RunForwardType::RunForward;
                p->points.push_back(d);
            }
            p->EditorPlay();
            paths.push_back(p);
            runners.push_back(runner->transform());
        }
    }
    ~Rigs() { engine::DestroyImmediate(root); }
};

void BM_CurvePathRun(benchmark::State& state) {
    Rigs rigs;
    float time = 0;
    // One whole leg first: every facing slot is saved once.
    for (; time < kLeg + 1; time += kDelta)
        for (CurvePath* p : rigs.paths) p->Run(time);
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        for (CurvePath* p : rigs.paths) p->Run(time);
        time += kDelta;
        if (time > kPathTime) time = kLeg + 1;
        ++frames;
    }
    const size_t allocs = gAllocs.load() - before;
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    if (allocs) state.SkipWithError("a frame allocated");
    state.counters["runners"] = kRunners;
    state.SetItemsProcessed(int64_t(frames));
}

// The bound: the segment's four spline points looked up by index and the formula evaluated.
void BM_PrecomputedSpline(benchmark::State& state) {
    Rigs rigs;
    struct Segment {
        Vector3 p0, p1, p2, p3;
    };
    std::vector<Segment> segments(size_t(kRunners) * (kPoints - 1));
    for (int r = 0; r < kRunners; ++r)
        for (int i = 0; i < kPoints - 1; ++i) {
            Segment& s = segments[size_t(r) * (kPoints - 1) + size_t(i)];
            rigs.paths[size_t(r)]->GetParamer(i, s.p0, s.p1, s.p2, s.p3);
        }
    const float segTime = kLeg / float(kPoints - 1);
    float time = 0;
    size_t frames = 0;
    for (auto _ : state) {
        const float p = std::fmod(time, kLeg);
        const int i = std::min(int(p / segTime), kPoints - 2);
        const float u = (p - float(i) * segTime) / segTime;
        for (int r = 0; r < kRunners; ++r) {
            const Segment& s = segments[size_t(r) * (kPoints - 1) + size_t(i)];
            rigs.runners[size_t(r)]->set_position(PathUtility::GetCurvePathPosition(s.p0, s.p1, s.p2, s.p3, u));
        }
        time += kDelta;
        ++frames;
    }
    state.counters["runners"] = kRunners;
    state.SetItemsProcessed(int64_t(frames));
}

}  // namespace

BENCHMARK(BM_CurvePathRun);
BENCHMARK(BM_PrecomputedSpline);
VANTOR_BENCHMARK_MAIN();
