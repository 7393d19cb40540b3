// Extracting a downloaded archive of 50 MB in 2,000 entries (half text-like, half incompressible,
// as a patch holds), against Python's zipfile extracting the same archive (its own extraction
// time, without the interpreter's start): MB/s of uncompressed output each. The asynchronous form
// runs the same extraction on its worker while the main thread steps frames: the longest frame
// step and the allocations of the steady polling frames are reported, and the run fails when a
// polling frame allocates or the main thread waits (a step over 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/assets/ZipArchive.h"
#include "engine/core/Callable.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "services/modules/AssetProxy.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::tAllocs;
using namespace vantor;
namespace fs = std::filesystem;

namespace {

// Three benchmarks extract one shared archive, which Archive() builds on first use under a
// directory private to the process. Each iteration clears its own subdirectory, extracts into it
// and hands the measured seconds to SetIterationTime, so clean-up stays out of the figures. The
// asynchronous benchmark gets its result through an atomic that Done writes and the frame loop
// polls. A failed script, a failed asynchronous extraction or a missed main-thread limit exits
// with status 1.
constexpr int kEntries = 2000;
constexpr int kEntryBytes = 25 * 1024;  // 2,000 x 25 KiB = 50 MiB
constexpr double kMiB = 1024.0 * 1024.0;

fs::path Root() {
    // The process id keeps two runs at once from clearing each other's files.
    static fs::path r = fs::temp_directory_path() / ("vantor-zip-bench-" + std::to_string(::getpid()));
    return r;
}

// Made once by Python; a failure ends the program.
const std::string& Archive() {
    // The first call wipes Root(), so a benchmark must call Archive() before it writes anything
    // there, as BM_PythonZipfile does before its script.
    static std::string path = [] {
        fs::remove_all(Root());
        fs::create_directories(Root());
        fs::path script = Root() / "make.py", out = Root() / "patch.zip";
        // The fixed seed keeps the contents the same from run to run. Odd entries are random
        // bytes, even ones are 3,200 eight-byte words, exactly 25,600 bytes. Entry 41 becomes
        // patch/d01/f0041.bin; as 40 is even, each directory holds one kind only. The temporary
        // stream closes at the end of this statement, so the script is complete before python3
        // opens it.
        std::ofstream(script) << "import zipfile, random, sys\n"
                                 "r = random.Random(7)\n"
                                 "words = [bytes(r.choice(b'abcdefghij ') for _ in range(8)) for _ in range(500)]\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                 "    for i in range("
                              << kEntries
                              << "):\n"
                                 "        n = "
                              << kEntryBytes
                              << "\n"
                                 "        if i % 2: d = r.randbytes(n)\n"
                                 "        else: d = b''.join(r.choice(words) for _ in range(n // 8))[:n]\n"
                                 "        z.writestr('patch/d%02d/f%04d.bin' % (i % 40, i), d)\n";
        std::string cmd = "python3 '" + script.string() + "' '" + out.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "zip_bench: python3 could not make the archive\n");
            std::exit(1);
        }
        return out.string();
    }();
    return path;
}

void BM_ExtractZip(benchmark::State& state) {
    const std::string& zip = Archive();
    engine::ZipLimits limits;
    for (auto _ : state) {
        fs::path dest = Root() / "native";
        fs::remove_all(dest);
        fs::create_directories(dest);
        // The clock starts after the previous iteration's 2,000 files are deleted.
        auto t0 = std::chrono::steady_clock::now();
        engine::ExtractZip(zip, dest.string() + "/", limits);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // One iteration counts 51,200,000 bytes, about 48.8 in units of kMiB; kIsRate divides the sum
    // over the iterations by their summed manual time.
    state.counters["MB/s"] = benchmark::Counter(double(kEntries) * kEntryBytes / kMiB * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_PythonZipfile(benchmark::State& state) {
    const std::string& zip = Archive();
    fs::path script = Root() / "extract.py", timing = Root() / "python.txt";
    // The timer starts after the imports but before the archive is opened, so reading its
    // directory counts as extraction.
    std::ofstream(script) << "import zipfile, time, sys\n"
                             "t = time.perf_counter()\n"
                             "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n"
                             "open(sys.argv[3], 'w').write(str(time.perf_counter() - t))\n";
    for (auto _ : state) {
        fs::path dest = Root() / "python";
        // The directory is not made again here because extractall creates it.
        fs::remove_all(dest);
        std::string cmd =
            "python3 '" + script.string() + "' '" + zip + "' '" + dest.string() + "' '" + timing.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("python3 zipfile failed");
            std::exit(1);
        }
        double seconds = 0;
        std::ifstream(timing) >> seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["MB/s"] = benchmark::Counter(double(kEntries) * kEntryBytes / kMiB * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Stores the callback's first argument as the status: 0 is success, and -1 is reserved for "still
// running". A call without arguments stores -2, which ends the polling loop and counts as a
// failure. The atomic is borrowed and must outlive the callback.
struct Done : engine::Callable {
    std::atomic<int>* result;
    explicit Done(std::atomic<int>* r) : result(r) {}
    void Invoke(std::span<const engine::Variant> args, std::vector<engine::Variant>&) override {
        *result = int(args.empty() ? -2 : args[0].AsInt());
    }
};

// The script module's asynchronous form: frames step while the worker extracts.
void BM_AsyncMainThread(benchmark::State& state) {
    const std::string& zip = Archive();
    // These run across all iterations, so one bad frame in any of them fails the benchmark.
    double longestStep = 0;
    size_t pollAllocs = 0, frames = 0;
    for (auto _ : state) {
        fs::path dest = Root() / "async";
        fs::remove_all(dest);
        std::atomic<int> result{-1};
        auto done = std::make_shared<Done>(&result);
        auto t0 = std::chrono::steady_clock::now();
        if (!services::AssetProxy::DecompressFileZIPAsync(zip, dest.string(), done)) {
            state.SkipWithError("an extraction was already running");
            std::exit(1);
        }
        size_t iterationFrames = 0;
        while (result.load() == -1) {
            auto s0 = std::chrono::steady_clock::now();
            size_t before = tAllocs;  // the worker allocates on its own thread
            engine::Time::BeginFrame();
            engine::RoutineScheduler::Main().ResumeFrame();
            engine::Time::EndFrame();
            // Read again after the step: the frame that delivers the result also runs the
            // callback, and its allocations are not counted. Frames 0 to 2 are left out too, so
            // counting starts with the fourth.
            bool polling = result.load() == -1;
            // The first frames start the routine; the steady polling ones must not allocate.
            if (polling && iterationFrames > 2) {
                size_t n = tAllocs - before;
                if (n && std::getenv("ZIP_BENCH_TRACE"))
                    std::fprintf(stderr, "frame %zu: %zu allocations\n", iterationFrames, n);
                pollAllocs += n;
            }
            ++frames;
            ++iterationFrames;
            // Unlike the allocation count, this covers every frame, the starting and finishing
            // ones included, but not the sleep below.
            longestStep =
                std::max(longestStep, std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the rest of a frame
        }
        // This time includes the frame sleeps, so completion may be noticed about a millisecond
        // late.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (result.load() != 0) {
            state.SkipWithError("the extraction failed");
            std::exit(1);
        }
    }
    state.counters["MB/s"] = benchmark::Counter(double(kEntries) * kEntryBytes / kMiB * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["longest_step_us"] = longestStep * 1e6;
    state.counters["poll_allocs"] = double(pollAllocs);
    state.counters["frames"] = double(frames);
    // Steps are in seconds: 0.0023 prints as 2300 us and fails. The figures go to stderr because
    // exiting here comes before the library reports the counters.
    if (pollAllocs != 0 || longestStep > 0.002) {
        std::fprintf(stderr, "zip_bench: the main thread allocated (%zu) or waited (%.0f us) while polling\n",
                     pollAllocs, longestStep * 1e6);
        std::exit(1);
    }
}

}  // namespace

// Without UseManualTime the SetIterationTime values would not be used, and the rates would rest on
// this process's CPU time, which misses the Python child's work.
BENCHMARK(BM_ExtractZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonZipfile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AsyncMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
VANTOR_BENCHMARK_MAIN();
