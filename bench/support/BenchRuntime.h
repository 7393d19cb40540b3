#pragma once
// The state every benchmark of a program runs in: one runtime of all layers, as the client's
// services make it, for the whole program.
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

namespace vantor::benchsupport {

struct BenchRuntime {
    engine::Runtime runtime{services::GameServices::Layers()};
};

}  // namespace vantor::benchsupport

// BENCHMARK_MAIN inside the benchmarks' runtime (dropped before the program's statics go).
#define VANTOR_BENCHMARK_RUNTIME_MAIN()                                     \
    int main(int argc, char** argv) {                                       \
        ::vantor::benchsupport::BenchRuntime runtime;                       \
        ::benchmark::Initialize(&argc, argv);                               \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        ::benchmark::RunSpecifiedBenchmarks();                              \
        ::benchmark::Shutdown();                                            \
        return 0;                                                           \
    }
