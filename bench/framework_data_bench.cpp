// Timer wheel against a binary-heap scheduler, and MemoryBuffer against a plain byte vector.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "framework/data/BinaryData.h"
#include "framework/data/MemoryBuffer.h"
#include "framework/timing/TimerManager.h"
#include "support/BenchTypes.h"

using namespace vantor::CoreFoundation;

namespace {

// The usual alternative: a min-heap of (run tick, id) with lazy deletion by id; each timer keeps
// its callback, as the wheel's timers do.
class HeapScheduler {
public:
    using Handler = std::function<void()>;
    struct Entry {
        uint64_t runTick;
        uint32_t id;
        uint32_t period;
        bool operator>(const Entry& o) const { return runTick > o.runTick || (runTick == o.runTick && id > o.id); }
    };
    uint32_t Add(uint64_t runTick, uint32_t period, Handler h) {
        const uint32_t id = uint32_t(dead_.size());
        dead_.push_back(false);
        handlers_.push_back(std::move(h));
        heap_.push(Entry{runTick, id, period});
        return id;
    }
    void Delete(uint32_t id) { dead_[id] = true; }
    void Execute(uint64_t now) {
        while (!heap_.empty() && heap_.top().runTick <= now) {
            Entry e = heap_.top();
            heap_.pop();
            if (dead_[e.id]) continue;
            handlers_[e.id]();
            if (e.period) {
                e.runTick += e.period;
                heap_.push(e);
            }
        }
    }
    void Reserve(size_t n) {
        std::vector<Entry> storage;
        storage.reserve(n);
        heap_ = decltype(heap_)(std::greater<Entry>(), std::move(storage));
        dead_.reserve(n);
    }

private:
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
    std::vector<bool> dead_;
    std::vector<Handler> handlers_;
};

// Repeating timers with periods of 1-60 s; each iteration is one 16 ms frame.
void BM_Wheel_Frame(benchmark::State& state) {
    const int n = int(state.range(0));
    uint64_t now = 0;
    TimerManager m(
        eTM_Default, [&] { return now; }, false);
    std::mt19937 rng(1);
    int64_t fired = 0;
    for (int i = 0; i < n; ++i)
        m.AddTimer(m.CreateTimer(
            int32_t(1000 + rng() % 59000), [&](TimerParams*) { ++fired; }, true));
    for (auto _ : state) {
        now += 16;
        m.ExecuteOne();
    }
    state.counters["fired/frame"] = double(fired) / double(state.iterations());
    m.ClearTimers();
    TimerManager::ClearUnusedTimers();
}

void BM_Heap_Frame(benchmark::State& state) {
    const int n = int(state.range(0));
    HeapScheduler h;
    h.Reserve(size_t(n));
    std::mt19937 rng(1);
    int64_t fired = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t period = 1000 + rng() % 59000;
        h.Add(period, period, [&] { ++fired; });
    }
    uint64_t now = 0;
    for (auto _ : state) {
        now += 16;
        h.Execute(now);
    }
    state.counters["fired/frame"] = double(fired) / double(state.iterations());
}

// One add and one delete per iteration, with n timers (1-60 s out) live around them.
void BM_Wheel_AddDelete(benchmark::State& state) {
    const int n = int(state.range(0));
    uint64_t now = 0;
    TimerManager m(
        eTM_Default, [&] { return now; }, false);
    std::mt19937 rng(2);
    std::vector<uint64_t> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(m.AddTimer(m.CreateTimer(
            int32_t(1000 + rng() % 59000), [](TimerParams*) {}, false)));
    size_t k = 0;
    for (auto _ : state) {
        const uint64_t id = m.AddTimer(m.CreateTimer(
            int32_t(1000 + rng() % 59000), [](TimerParams*) {}, false));
        benchmark::DoNotOptimize(m.DeleteTimer(ids[k]));
        ids[k] = id;
        k = (k + 1) % ids.size();
    }
    m.ClearTimers();
    TimerManager::ClearUnusedTimers();
}

void BM_Heap_AddDelete(benchmark::State& state) {
    const int n = int(state.range(0));
    HeapScheduler h;
    std::mt19937 rng(2);
    std::vector<uint32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(h.Add(1000 + rng() % 59000, 0, [] {}));
    size_t k = 0;
    for (auto _ : state) {
        const uint32_t id = h.Add(1000 + rng() % 59000, 0, [] {});
        h.Delete(ids[k]);
        ids[k] = id;
        k = (k + 1) % ids.size();
    }
}

BENCHMARK(BM_Wheel_Frame)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_Heap_Frame)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_Wheel_AddDelete)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_Heap_AddDelete)->RangeMultiplier(10)->Range(1000, 1000000);

// ---- byte buffers: 4-byte values and 256-byte blocks written then read back ----

void BM_MemoryBuffer_Ints(benchmark::State& state) {
    const int n = int(state.range(0));
    BinaryData b(n * 4);
    int64_t sum = 0;
    for (auto _ : state) {
        b.Reset();
        for (int i = 0; i < n; ++i) b.WriteInt(i);
        for (int i = 0; i < n; ++i) sum += b.ReadInt();
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 8);
}

void BM_Vector_Ints(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<uint8_t> v;
    v.reserve(size_t(n) * 4);
    int64_t sum = 0;
    for (auto _ : state) {
        v.clear();
        for (int i = 0; i < n; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(&i);
            v.insert(v.end(), p, p + 4);
        }
        for (size_t at = 0; at < v.size(); at += 4) {
            int x;
            std::memcpy(&x, v.data() + at, 4);
            sum += x;
        }
        benchmark::DoNotOptimize(v.data());
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 8);
}

void BM_MemoryBuffer_Blocks(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<uint8_t> block(256, 7);
    std::vector<uint8_t> out(256);
    MemoryBuffer b(n * 256);
    for (auto _ : state) {
        b.Reset();
        for (int i = 0; i < n; ++i) b.Write(block.data(), 0, 256);
        for (int i = 0; i < n; ++i) b.Read(out.data(), 0, 256);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 512);
}

void BM_Vector_Blocks(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<uint8_t> block(256, 7);
    std::vector<uint8_t> out(256);
    std::vector<uint8_t> v;
    v.reserve(size_t(n) * 256);
    for (auto _ : state) {
        v.clear();
        for (int i = 0; i < n; ++i) {
            v.insert(v.end(), block.begin(), block.end());
        }
        for (size_t at = 0; at < v.size(); at += 256) std::memcpy(out.data(), v.data() + at, 256);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 512);
}

BENCHMARK(BM_MemoryBuffer_Ints)->Arg(4096);
BENCHMARK(BM_Vector_Ints)->Arg(4096);
BENCHMARK(BM_MemoryBuffer_Blocks)->Arg(1024);
BENCHMARK(BM_Vector_Blocks)->Arg(1024);

}  // namespace

VANTOR_BENCHMARK_MAIN();
