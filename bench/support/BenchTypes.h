#pragma once
// The benchmarks register every library's types as the client's start-up does, before any
// benchmark runs, and run in one runtime of every layer (a benchmark that needs a fresh one makes
// its own: runtimes nest).
#include <benchmark/benchmark.h>

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "net/NetTypes.h"
#include "render/RenderModuleTypes.h"
#include "services/ServicesTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/VariablesTypes.h"
#include "world/WorldTypes.h"
#include "support/BenchRuntime.h"

namespace vantor::benchsupport {

inline void RegisterAllTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    CoreFoundation::RegisterVariablesTypes();
    variables::RegisterDataSetTypes();
    render::RegisterRenderModuleTypes();
    GameWorld::RegisterWorldTypes();
    services::RegisterServicesTypes();
}

}  // namespace vantor::benchsupport

#define VANTOR_BENCHMARK_MAIN()                                             \
    int main(int argc, char** argv) {                                       \
        ::vantor::benchsupport::BenchRuntime runtime;                       \
        ::vantor::benchsupport::RegisterAllTypes();                         \
        ::benchmark::Initialize(&argc, argv);                               \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        ::benchmark::RunSpecifiedBenchmarks();                              \
        ::benchmark::Shutdown();                                            \
        return 0;                                                           \
    }
