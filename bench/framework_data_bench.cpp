// Timer wheel against a binary-heap scheduler, and MemoryBuffer against a plain byte vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "framework/data/BinaryData.h"
#include "framework/data/MemoryBuffer.h"
#include "framework/timing/TimerManager.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using namespace vantor::CoreFoundation;

namespace {

// The usual alternative: a min-heap of (run tick, slot, generation) with lazy deletion; each timer
// keeps its callback in a slot, as the wheel's timers do, and deleted slots are reused (a stale
// entry is skipped by its generation when it comes up).
class HeapScheduler {
public:
    using Handler = std::function<void()>;
    struct Entry {
        uint64_t runTick;
        uint32_t id;
        uint32_t gen;
        bool operator>(const Entry& o) const { return runTick > o.runTick || (runTick == o.runTick && id > o.id); }
    };
    struct Slot {
        Handler handler;
        uint32_t period = 0;
        uint32_t gen = 0;
    };
    uint32_t Add(uint64_t runTick, uint32_t period, Handler h) {
        uint32_t id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
        } else {
            id = uint32_t(slots_.size());
            slots_.emplace_back();
        }
        Slot& s = slots_[id];
        s.handler = std::move(h);
        s.period = period;
        heap_.push(Entry{runTick, id, s.gen});
        return id;
    }
    void Delete(uint32_t id) {
        ++slots_[id].gen;
        slots_[id].handler = nullptr;
        free_.push_back(id);
    }
    void Execute(uint64_t now) {
        while (!heap_.empty() && heap_.top().runTick <= now) {
            Entry e = heap_.top();
            heap_.pop();
            Slot& s = slots_[e.id];
            if (s.gen != e.gen) continue;
            if (s.period) {
                s.handler();
                // The handler may have deleted it.
                if (slots_[e.id].gen == e.gen) {
                    e.runTick += slots_[e.id].period;
                    heap_.push(e);
                }
            } else {
                Handler h = std::move(s.handler);
                Delete(e.id);
                h();
            }
        }
    }
    void Reserve(size_t n) {
        std::vector<Entry> storage;
        storage.reserve(2 * n);
        heap_ = decltype(heap_)(std::greater<Entry>(), std::move(storage));
        slots_.reserve(n);
        free_.reserve(n);
    }

private:
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// The two schedules, the same draws for both schedulers.
// Sparse: repeating timers with periods of 1-60 s, each at a random phase of its period.
// Game-like: a quarter repeating (buff ticks, regeneration, AI thinking; periods 0.1-10 s), three
// quarters one-shot (cooldowns, effect ends, delayed calls; 50 ms-5 s, many short, few long). A
// one-shot that fires starts another; each frame one in a thousand live one-shots is cancelled
// and replaced (an interrupted skill, a despawned target). Delays are drawn log-uniform.
struct Schedule {
    std::vector<uint32_t> first, period;  // per timer; period 0 for a one-shot
    std::vector<uint32_t> delays;  // a ring of one-shot delays
    std::vector<uint32_t> cancels;  // a ring of one-shot indices to cancel
    size_t nextDelay = 0, nextCancel = 0;
    int cancelsPerFrame = 0;
    uint32_t NextDelay() { return delays[nextDelay++ & (delays.size() - 1)]; }
    uint32_t NextCancel() { return cancels[nextCancel++ & (cancels.size() - 1)]; }

    static Schedule Make(int n, bool gameLike) {
        Schedule s;
        std::mt19937 rng(1);
        auto logUniform = [&](double lo, double hi) {
            return uint32_t(lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0, 1)(rng)));
        };
        for (int i = 0; i < n; ++i) {
            if (!gameLike) {
                const uint32_t p = 1000 + rng() % 59000;
                s.period.push_back(p);
                s.first.push_back(1 + rng() % p);
            } else if (i % 4 == 0) {
                const uint32_t p = logUniform(100, 10000);
                s.period.push_back(p);
                s.first.push_back(1 + rng() % p);
            } else {
                s.period.push_back(0);
                s.first.push_back(logUniform(50, 5000));
            }
        }
        if (gameLike) {
            s.delays.resize(1 << 16);
            for (auto& d : s.delays) d = logUniform(50, 5000);
            s.cancels.resize(1 << 16);
            for (auto& c : s.cancels) {
                c = uint32_t(rng() % uint32_t(n)) | 1;  // odd: a one-shot
                if (c >= uint32_t(n)) c = 1;
            }
            s.cancelsPerFrame = std::max(1, n * 3 / 4 / 1000);
        }
        return s;
    }
};

constexpr int kWarmFrames = 320;  // about 5 s of frames: the one-shots reach their steady mix

// Callbacks capture one pointer and an index, small enough for std::function to keep in place.
struct WheelRun {
    Schedule s;
    uint64_t now = 0;
    TimerManager m{eTM_Default, [this] { return now; }, false};
    int64_t fired = 0;
    std::vector<uint64_t> ids;
    WheelRun(int n, bool gameLike) : s(Schedule::Make(n, gameLike)), ids(size_t(n)) {
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            const uint32_t period = s.period[i];
            if (!period) {
                StartOneShot(i, s.first[i]);
                continue;
            }
            Timer* t = m.CreateTimer(
                int32_t(s.first[i]), [this](TimerParams*) { ++fired; }, true);
            t->delay = int32_t(period);  // first run at its phase, then every period
            ids[i] = m.AddTimer(t);
        }
    }
    ~WheelRun() {
        m.ClearTimers();
        TimerManager::ClearUnusedTimers();
    }
    void StartOneShot(uint32_t k, uint32_t delay) {
        ids[k] = m.AddTimer(m.CreateTimer(
            int32_t(delay),
            [this, k](TimerParams*) {
                ++fired;
                StartOneShot(k, s.NextDelay());
            },
            false));
    }
    void Frame() {
        for (int c = 0; c < s.cancelsPerFrame; ++c) {
            const uint32_t k = s.NextCancel();
            m.DeleteTimer(ids[k]);
            StartOneShot(k, s.NextDelay());
        }
        now += 16;
        m.ExecuteOne();
    }
};

struct HeapRun {
    Schedule s;
    uint64_t now = 0;
    HeapScheduler h;
    int64_t fired = 0;
    std::vector<uint32_t> ids;
    HeapRun(int n, bool gameLike) : s(Schedule::Make(n, gameLike)), ids(size_t(n)) {
        h.Reserve(size_t(n));
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            if (s.period[i]) ids[i] = h.Add(s.first[i], s.period[i], [this] { ++fired; });
            else StartOneShot(i, s.first[i]);
        }
    }
    void StartOneShot(uint32_t k, uint32_t delay) {
        ids[k] = h.Add(now + delay, 0, [this, k] {
            ++fired;
            StartOneShot(k, s.NextDelay());
        });
    }
    void Frame() {
        for (int c = 0; c < s.cancelsPerFrame; ++c) {
            const uint32_t k = s.NextCancel();
            h.Delete(ids[k]);
            StartOneShot(k, s.NextDelay());
        }
        now += 16;
        h.Execute(now);
    }
};

// One iteration is one 16 ms frame (with the game-like schedule's cancellations before it).
template <class Run>
void RunFrames(benchmark::State& state, bool gameLike) {
    Run r(int(state.range(0)), gameLike);
    for (int f = 0; f < kWarmFrames; ++f) r.Frame();
    r.fired = 0;
    const size_t allocs = vantor::bench::gAllocs.load();
    for (auto _ : state) r.Frame();
    state.counters["fired/frame"] = double(r.fired) / double(state.iterations());
    state.counters["allocs/frame"] = double(vantor::bench::gAllocs.load() - allocs) / double(state.iterations());
}

void BM_Wheel_Frame(benchmark::State& state) { RunFrames<WheelRun>(state, false); }
void BM_Heap_Frame(benchmark::State& state) { RunFrames<HeapRun>(state, false); }
void BM_Wheel_GameFrame(benchmark::State& state) { RunFrames<WheelRun>(state, true); }
void BM_Heap_GameFrame(benchmark::State& state) { RunFrames<HeapRun>(state, true); }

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
BENCHMARK(BM_Wheel_GameFrame)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_Heap_GameFrame)->RangeMultiplier(10)->Range(1000, 1000000);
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
