#pragma once
// The benchmarks register every library's types as the client's start-up does, before any
// benchmark runs, and run in one runtime of every layer (a benchmark that needs a fresh one makes
// its own: runtimes nest).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "main/PlayerCommand.h"
#include "support/BenchRuntime.h"

namespace vantor::benchsupport {

// The client's own registration: the same types in the same order as a client run.
inline void RegisterAllTypes() { cli::PlayerCommand::RegisterTypes(); }

// The console report, remembering whether any benchmark could not set up (SkipWithError).
class ErrorCountingReporter : public ::benchmark::ConsoleReporter {
public:
    int errors = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.error_occurred) ++errors;
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs the program's benchmarks; 1 when an argument is unknown or a benchmark failed to set up,
// so that a broken benchmark fails the run that started it.
inline int RunBenchmarks(int argc, char** argv) {
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorCountingReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    if (reporter.errors) std::fprintf(stderr, "%d benchmark(s) failed to set up\n", reporter.errors);
    return reporter.errors ? 1 : 0;
}

}  // namespace vantor::benchsupport

#define VANTOR_BENCHMARK_MAIN()                                      \
    int main(int argc, char** argv) {                                \
        ::vantor::benchsupport::BenchRuntime runtime;                \
        ::vantor::benchsupport::RegisterAllTypes();                  \
        return ::vantor::benchsupport::RunBenchmarks(argc, argv);    \
    }
