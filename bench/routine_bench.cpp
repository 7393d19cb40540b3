// Routine scheduler per-frame cost with many waiting routines, against a naive scheduler that keeps
// callbacks in std::function and re-queues them into a fresh list each frame. Also counts the
// allocations a frame makes once the routines are started (expected: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"

#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;

using namespace vantor::engine;

namespace {

Routine Worker(int& sink) {
    for (;;) {
        ++sink;
        co_await Next();
        ++sink;
        co_await WaitForSeconds(0.05f);
    }
}

// The naive baseline: each step is a heap-held callback; waiting means re-queueing a new one.
struct NaiveScheduler {
    struct Task {
        std::function<void(NaiveScheduler&, Task&)> step;
        double wakeAt = 0;
        int state = 0;
    };
    std::vector<std::unique_ptr<Task>> tasks;
    void Frame(double now) {
        std::vector<std::unique_ptr<Task>> next;
        for (auto& t : tasks) {
            if (t->wakeAt <= now) t->step(*this, *t);
            next.push_back(std::make_unique<Task>(*t));  // copies the callback, as re-queueing does
        }
        tasks.swap(next);
    }
};

void BM_RoutineScheduler(benchmark::State& state) {
    auto clock = Time::ResetForTestsWithManualClock();
    RoutineScheduler sched;
    int sink = 0;
    for (int i = 0; i < state.range(0); ++i) sched.Start(Worker(sink), nullptr);
    for (int i = 0; i < 8; ++i) {  // settle
        clock->Advance(1.0 / 60);
        Time::BeginFrame();
        sched.ResumeFrame();
    }
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        clock->Advance(1.0 / 60);
        Time::BeginFrame();
        sched.ResumeFrame();
        sched.ResumeEndOfFrame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * state.range(0));
    benchmark::DoNotOptimize(sink);
}

void BM_NaiveScheduler(benchmark::State& state) {
    NaiveScheduler sched;
    int sink = 0;
    double now = 0;
    for (int i = 0; i < state.range(0); ++i) {
        auto t = std::make_unique<NaiveScheduler::Task>();
        t->step = [&sink, &now](NaiveScheduler&, NaiveScheduler::Task& self) {
            ++sink;
            self.wakeAt = self.state++ % 2 ? now + 0.05 : now;
        };
        sched.tasks.push_back(std::move(t));
    }
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        sched.Frame(now);
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * state.range(0));
    benchmark::DoNotOptimize(sink);
}

}  // namespace

BENCHMARK(BM_RoutineScheduler)->Arg(1000);
BENCHMARK(BM_NaiveScheduler)->Arg(1000);
VANTOR_BENCHMARK_MAIN();
