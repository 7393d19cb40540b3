// A linked named variable read through its warm link cache, against a local read, a plain float
// member, a shared float (what C++ code would share one value with) and a by-name hash lookup.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/CountingNew.h"
#include "variables/NamedDatabaseAsset.h"
#include "variables/VariablesTypes.h"

using namespace vantor::CoreFoundation;
using vantor::bench::gAllocs;

namespace {

// Timeline clips: many variables read each frame, each linked to one of a store's entries.
constexpr int kVariables = 256;
constexpr int kEntries = 32;

struct Clip {
    float plain = 0;
    NFloat local;
    std::shared_ptr<NFloat> linked = std::make_shared<NFloat>();
    std::shared_ptr<float> shared;
    std::string key;
};

struct Fixture {
    NamedDatabaseAsset store;
    std::vector<Clip> clips;
    std::vector<std::shared_ptr<float>> sharedValues;
    std::unordered_map<std::string, float> byName;
    Fixture() {
        RegisterVariablesTypes();
        for (int e = 0; e < kEntries; ++e) {
            auto v = std::static_pointer_cast<NFloat>(store.AddVariable(NamedVariableType::Float, "speed" + std::to_string(e)));
            v->value = float(e);
            sharedValues.push_back(std::make_shared<float>(float(e)));
            byName["speed" + std::to_string(e)] = float(e);
        }
        clips.resize(kVariables);
        for (int i = 0; i < kVariables; ++i) {
            Clip& c = clips[i];
            int e = (i * 7) % kEntries;
            c.plain = float(e);
            c.local.value = float(e);
            c.linked->database = &store;
            c.linked->set_Id(e + 1);
            c.linked->Value();  // warm the cache
            c.shared = sharedValues[size_t(e)];
            c.key = "speed" + std::to_string(e);
        }
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

template <class Read>
void Run(benchmark::State& state, Read read) {
    auto& clips = F().clips;
    size_t allocs = 0;
    for (auto _ : state) {
        size_t before = gAllocs.load();
        float sum = 0;
        for (Clip& c : clips) sum += read(c);
        benchmark::DoNotOptimize(sum);
        allocs += gAllocs.load() - before;
    }
    state.counters["allocs/read"] = double(allocs) / double(state.iterations() * clips.size());
    state.SetItemsProcessed(state.iterations() * int64_t(clips.size()));
}

void BM_LinkedNFloat(benchmark::State& s) { Run(s, [](Clip& c) { return c.linked->Value(); }); }
void BM_LocalNFloat(benchmark::State& s) { Run(s, [](Clip& c) { return c.local.Value(); }); }
void BM_PlainFloatMember(benchmark::State& s) { Run(s, [](Clip& c) { return c.plain; }); }
void BM_SharedPtrFloat(benchmark::State& s) { Run(s, [](Clip& c) { return *c.shared; }); }
void BM_UnorderedMapByName(benchmark::State& s) { Run(s, [](Clip& c) { return F().byName.find(c.key)->second; }); }

}  // namespace

BENCHMARK(BM_LinkedNFloat);
BENCHMARK(BM_LocalNFloat);
BENCHMARK(BM_PlainFloatMember);
BENCHMARK(BM_SharedPtrFloat);
BENCHMARK(BM_UnorderedMapByName);
BENCHMARK_MAIN();
