// Typed data-set gets against the containers a user would otherwise pick for a small bag of
// named values: a hash map and a linear scan of pairs.
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/CountingNew.h"
#include "variables/DataSetTypes.h"
#include "variables/UFullDataSet.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using vantor::variables::UFullDataSet;

namespace {

// Widget-style keys: a few words, some sharing a prefix.
std::vector<std::string> Keys(int n) {
    static const char* stems[] = {"title", "icon", "count", "price", "level", "color", "offset", "delay"};
    std::vector<std::string> keys;
    // The stem changes with every key and the number after every eighth: key 10 is count_1. With
    // 10 keys, title and icon appear twice.
    for (int i = 0; i < n; ++i) keys.push_back(std::string(stems[i % 8]) + "_" + std::to_string(i / 8));
    return keys;
}

void BM_DataSetGetInt(benchmark::State& state) {
    vantor::variables::RegisterDataSetTypes();
    auto keys = Keys(int(state.range(0)));
    UFullDataSet set;
    // Each value is the key's index, as in the other two containers, so the three loops add up the
    // same numbers.
    for (size_t i = 0; i < keys.size(); ++i) set.SetInt(keys[i], int32_t(i));
    size_t at = 0;
    // Read after the set is filled, so the inserts are not counted as part of the gets.
    const size_t before = gAllocs.load();
    int64_t sum = 0;
    for (auto _ : state) {
        auto r = set.GetInt(keys[at]);
        sum += r.Value();
        // Keys are asked for in turn, wrapping at the end, so the result is an average over all of
        // them and not the cost of one lucky slot.
        if (++at == keys.size()) at = 0;
    }
    // Using the sum keeps the lookups from being removed as dead code.
    benchmark::DoNotOptimize(sum);
    state.counters["allocs_per_get"] = double(gAllocs.load() - before) / double(state.iterations());
}

void BM_UnorderedMapFind(benchmark::State& state) {
    auto keys = Keys(int(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], int(i));
    size_t at = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        auto it = map.find(keys[at]);
        sum += it != map.end() ? it->second : 0;
        if (++at == keys.size()) at = 0;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_PairVectorScan(benchmark::State& state) {
    auto keys = Keys(int(state.range(0)));
    std::vector<std::pair<std::string, int>> pairs;
    for (size_t i = 0; i < keys.size(); ++i) pairs.emplace_back(keys[i], int(i));
    size_t at = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        const std::string& k = keys[at];
        // The scan stops at the match, so a full round averages 5.5 comparisons for 10 keys and
        // 50.5 for 100.
        for (const auto& [name, v] : pairs)
            if (name == k) {
                sum += v;
                break;
            }
        if (++at == keys.size()) at = 0;
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace

// The two sizes show how each lookup grows with the number of keys.
BENCHMARK(BM_DataSetGetInt)->Arg(10)->Arg(100);
BENCHMARK(BM_UnorderedMapFind)->Arg(10)->Arg(100);
BENCHMARK(BM_PairVectorScan)->Arg(10)->Arg(100);
VANTOR_BENCHMARK_MAIN();
