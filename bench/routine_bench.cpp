// Routine scheduler per-frame cost with many waiting routines, against the scheduler a user would
// write with C++20 coroutines: a reused next-frame list and a min-heap of timed waits, nothing
// allocated per frame. The naive form (a std::function per task, re-queued into a fresh list each
// frame, allocating per task) is kept as a floor. Also counts the allocations a frame makes once
// the routines are started (expected: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <coroutine>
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

// The reference: coroutines resumed from a next-frame list (two vectors swapped per frame) and a
// heap of (wake time, handle) for timed waits.
struct LeanScheduler {
    struct Task {
        struct promise_type {
            Task get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            void return_void() {}
            void unhandled_exception() { std::terminate(); }
        };
        std::coroutine_handle<promise_type> handle;
    };
    struct Timed {
        double at;
        std::coroutine_handle<> h;
        bool operator>(const Timed& o) const { return at > o.at; }
    };
    std::vector<std::coroutine_handle<>> ready, running;
    std::vector<Timed> timed;
    double now = 0;

    struct NextFrame {
        LeanScheduler& s;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { s.ready.push_back(h); }
        void await_resume() const noexcept {}
    };
    struct Wait {
        LeanScheduler& s;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            s.timed.push_back({s.now + seconds, h});
            std::push_heap(s.timed.begin(), s.timed.end(), std::greater<>());
        }
        void await_resume() const noexcept {}
    };
    void Frame(double t) {
        now = t;
        running.swap(ready);
        while (!timed.empty() && timed.front().at <= now) {
            running.push_back(timed.front().h);
            std::pop_heap(timed.begin(), timed.end(), std::greater<>());
            timed.pop_back();
        }
        for (auto h : running) h.resume();
        running.clear();
    }
};

LeanScheduler::Task LeanWorker(LeanScheduler& s, int& sink) {
    for (;;) {
        ++sink;
        co_await LeanScheduler::NextFrame{s};
        ++sink;
        co_await LeanScheduler::Wait{s, 0.05};
    }
}

void BM_LeanScheduler(benchmark::State& state) {
    LeanScheduler sched;
    int sink = 0;
    std::vector<LeanScheduler::Task> tasks;
    for (int i = 0; i < state.range(0); ++i) {
        tasks.push_back(LeanWorker(sched, sink));
        sched.ready.push_back(tasks.back().handle);
    }
    sched.ready.reserve(tasks.size()), sched.running.reserve(tasks.size()), sched.timed.reserve(tasks.size());
    double now = 0;
    for (int i = 0; i < 8; ++i) sched.Frame(now += 1.0 / 60);  // settle
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        sched.Frame(now += 1.0 / 60);
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * state.range(0));
    benchmark::DoNotOptimize(sink);
    for (auto& t : tasks) t.handle.destroy();
}

void BM_RoutineScheduler(benchmark::State& state) {
    auto clock = Time::UseManualClock();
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
BENCHMARK(BM_LeanScheduler)->Arg(1000);
BENCHMARK(BM_NaiveScheduler)->Arg(1000);
VANTOR_BENCHMARK_MAIN();
