// The framework spine's hot fronts against references in the same run:
//  - a profiler sample while profiling is off against an empty loop (one flag test);
//  - a log call whose level is filtered out against an empty loop, and against formatting the
//    same text (what a front that formats first would cost);
//  - the path hash over UTF-8 against converting to UTF-16 with ICU and hashing the units.
#include <benchmark/benchmark.h>

#include <unicode/ustring.h>

#include <string>

#include "framework/helpers/IOHelper.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "support/BenchTypes.h"

using namespace vantor::CoreFoundation;

static void BM_EmptyLoop(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i);
        ++i;
    }
}
BENCHMARK(BM_EmptyLoop);

static void BM_ProfilerSampleOff(benchmark::State& state) {
    Profiler::SetEnable(false);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i);
        Profiler::BeginSample("App.Update");
        Profiler::EndSample();
        ++i;
    }
}
BENCHMARK(BM_ProfilerSampleOff);

static void BM_LogFilteredFormat(benchmark::State& state) {
    Log::SetLogLevel(Log::kError);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i);
        Log::InfoFormat("frame {0} of {1}", i, "Boot");
        ++i;
    }
    Log::SetLogLevel(-1);
}
BENCHMARK(BM_LogFilteredFormat);

static void BM_FormatOnly(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        std::string s = Log::Format("frame {0} of {1}", i, "Boot");
        benchmark::DoNotOptimize(s);
        ++i;
    }
}
BENCHMARK(BM_FormatOnly);

static const std::string kPath = "Assets/Characters/Hero/Textures/Hero_Diffuse.png";

static void BM_PathHashCode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IOHelper::PathHashCode(kPath));
}
BENCHMARK(BM_PathHashCode);

static void BM_PathHashViaIcuUtf16(benchmark::State& state) {
    std::u16string units(kPath.size(), u'\0');
    for (auto _ : state) {
        int32_t len = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), int32_t(units.size()), &len, kPath.data(),
                      int32_t(kPath.size()), &err);
        uint32_t h = 0;
        for (int32_t i = 0; i < len; ++i) {
            char16_t u = units[size_t(i)];
            h = h * 31u + uint32_t(u >= u'A' && u <= u'Z' ? u + 32 : u == u'\\' ? u'/' : u);
        }
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_PathHashViaIcuUtf16);

VANTOR_BENCHMARK_MAIN();
