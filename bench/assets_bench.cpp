// The asset layer against plain baselines in the same run:
//   - loader requests and Update: 10k LoadAsync over 1k ids (cache hits, and joined loads in
//     flight) against making and completing the same number of bare handles;
//   - a repeated LoadBundleByName of an open bundle against a string-keyed hash map lookup;
//   - an asset read out of a bundle file against a read of the same number of bytes at an offset of
//     an already open file (pread into a fresh array, as an asset gets its own bytes); the plain
//     file reopened per read is kept as a second figure.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/runtime/Application.h"
#include "engine/player/Player.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "support/BenchTypes.h"

namespace {

using namespace vantor;
using namespace vantor::assets;
namespace fs = std::filesystem;

// Each pass asks for every id ten times: requests 0, 1000, 2000 and so on up to 9000 share id
// "a0". Changing either number changes the mix of first loads and repeats, 1,000 to 9,000 as it
// stands.
constexpr int kRequests = 10000;
constexpr int kIds = 1000;

// An in-memory loader, so the timings hold the asset layer's own work and no disk access. The
// `unique_ptr` vector owns the assets and `byName` keeps raw pointers to them; these stay valid
// while the vector grows, because only the owning pointers move.
class BenchLoader : public AssetLoader {
public:
    std::vector<std::unique_ptr<engine::TextAsset>> assets;
    std::unordered_map<std::string, engine::TextAsset*> byName;
    BenchLoader() {
        for (int i = 0; i < kIds; ++i) {
            assets.push_back(std::make_unique<engine::TextAsset>("a" + std::to_string(i), std::vector<uint8_t>{1}));
            byName[assets.back()->name()] = assets.back().get();
        }
    }
    bool IsExist(const std::string&, const engine::TypeInfo*) override { return true; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    // `operator[]` inserts a null entry for an unknown name, so the names requested must stay
    // within the `kIds` built in the constructor.
    engine::Object* LoadImpl(const std::string& n, const engine::TypeInfo*) override { return byName[n]; }
    engine::Routine LoadAsyncImpl(AssetHandle::Ptr c) override {
        // Suspending before completion keeps the load pending, which gives later requests for the
        // same id something to join. The handle is taken by value, so the coroutine frame holds
        // its own copy across the suspension.
        co_await engine::Next();
        c->Complete({engine::Variant(byName[c->Name()])});
    }
    // Unloading leaves the asset in `byName`, so the next pass can load the same id again.
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(AssetSceneHandle::Ptr c) override {
        co_await engine::Next();
        c->Complete();
    }
    engine::Routine UnloadSceneAsyncImpl(AssetSceneHandle::Ptr c) override {
        co_await engine::Next();
        c->Complete();
    }
};

// Built once and then shared, so the loops iterate over ready strings instead of formatting names.
// The order is a0 to a999, repeated ten times, so all first requests come before any repeat.
const std::vector<std::string>& Names() {
    static std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (int i = 0; i < kRequests; ++i) v.push_back("a" + std::to_string(i % kIds));
        return v;
    }();
    return n;
}

void BM_LoaderCacheHits(benchmark::State& state) {
    auto loader = std::make_shared<BenchLoader>();
    AssetManager::SetLoader(loader);
    AssetManager::SetLoadConcurrency(25);
    for (auto& n : Names()) AssetManager::Load(n);  // every id cached
    for (auto _ : state) {
        for (auto& n : Names()) benchmark::DoNotOptimize(AssetManager::LoadAsync(n));
        // One update per 10,000 requests is part of the timed pass, as a frame would have it.
        AssetManager::Update();
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_LoaderCacheHits)->Unit(benchmark::kMicrosecond);

void BM_LoaderJoinedLoads(benchmark::State& state) {
    auto clock = engine::Time::UseManualClock();
    engine::Player player;
    // The wait loop below only runs frames and never calls `Update` itself, so the loads depend on
    // this hook to advance.
    player.onInput = [] { AssetManager::Update(); };
    auto loader = std::make_shared<BenchLoader>();
    AssetManager::SetLoader(loader);
    AssetManager::SetLoadConcurrency(25);
    for (auto _ : state) {
        std::vector<AssetHandle::Ptr> handles;
        handles.reserve(kRequests);
        for (auto& n : Names()) handles.push_back(AssetManager::LoadAsync(n));  // 1k loads, 9k joins
        // The last handle is for a999, the last id to be first requested, but its completion alone
        // does not show that the loader is idle. Waiting for both counts to reach zero keeps
        // leftover work out of the next iteration.
        while (!handles.back()->IsCompleted() || loader->loadingCount() || loader->standbyCount()) {
            clock->Advance(1.0 / 30);
            player.RunFrame();
        }
        state.PauseTiming();
        // Runs once per request, so each id gets ten unloads for its ten `LoadAsync` calls,
        // outside the timing. Without it the next iteration would no longer measure fresh loads.
        for (auto& n : Names()) AssetManager::Unload(n);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
    // Routines are stopped while the player and loader they may use are still alive.
    engine::RoutineScheduler::Main().StopEverything();
    engine::Time::UseManualClock();
}
BENCHMARK(BM_LoaderJoinedLoads)->Unit(benchmark::kMillisecond);

// The floor: the same number of handles made and completed with their asset, nothing else.
void BM_BareHandles(benchmark::State& state) {
    engine::TextAsset asset("a", {1});
    for (auto _ : state) {
        for (auto& n : Names()) {
            // A new handle per request, so its allocation and release are part of the floor.
            auto h = std::make_shared<AssetHandle>(n);
            h->Complete({engine::Variant(&asset)});
            benchmark::DoNotOptimize(h);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BareHandles)->Unit(benchmark::kMicrosecond);

// Writes a bundle of sixteen 64 KiB assets and a plain file with a single copy of the same
// payload, so each read benchmark moves 65,536 bytes per iteration. The process id in the
// directory name keeps simultaneous runs apart.
struct BundleFiles {
    fs::path dir;
    std::string payload;
    BundleFiles() {
        dir = fs::temp_directory_path() / ("vantor_assets_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "res");
        payload.assign(64 * 1024, 'x');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = char('a' + i % 23);
        engine::BundleWriter w;
        for (int i = 0; i < 16; ++i)
            w.AddAsset("f" + std::to_string(i) + ".txt", "TextAsset",
                       std::vector<uint8_t>(payload.begin(), payload.end()));
        w.Save((dir / "res/bench.vantor3d").string());
        // The temporary stream closes at the end of this statement, so the data is flushed before
        // anything reads the file.
        std::ofstream(dir / "plain.txt", std::ios::binary) << payload;
        engine::Application::SetStreamingAssetsPath(dir.string());
        engine::Application::SetPersistentDataPath((dir / "persist").string());
    }
    ~BundleFiles() { fs::remove_all(dir); }
};

// The files are made on the first call and removed at program exit. Each benchmark that needs them
// calls this before its loop, so setup stays untimed and any of them can run alone under a filter.
BundleFiles& Files() {
    static BundleFiles f;
    return f;
}

void BM_LoadBundleByNameRepeated(benchmark::State& state) {
    Files();
    auto& sbl = SimpleBundleLoader::Instance();
    const std::string name = "res/bench.vantor3d";
    // The first load happens here, so the loop sees only repeats.
    sbl.LoadBundleByName(name);
    for (auto _ : state) benchmark::DoNotOptimize(sbl.LoadBundleByName(name));
    sbl.UnloadAll();
}
BENCHMARK(BM_LoadBundleByNameRepeated);

void BM_StringMapLookup(benchmark::State& state) {
    std::unordered_map<std::string, void*> map;
    for (int i = 0; i < 64; ++i) map["res/bundle" + std::to_string(i) + ".vantor3d"] = &map;
    map["res/bench.vantor3d"] = &map;
    const std::string name = "res/bench.vantor3d";
    // The key was inserted above, so `find` never returns `end()` and the dereference is valid.
    for (auto _ : state) benchmark::DoNotOptimize(map.find(name)->second);
}
BENCHMARK(BM_StringMapLookup);

void BM_AssetFromBundle(benchmark::State& state) {
    Files();
    auto* bundle = SimpleBundleLoader::Instance().LoadBundleByName("res/bench.vantor3d");
    for (auto _ : state) {
        auto* t = bundle->LoadAsset<engine::TextAsset>("f3.txt");
        // The bytes are touched before the unload, while the asset still exists.
        benchmark::DoNotOptimize(t->bytes().data());
        bundle->UnloadAsset(t);  // the next load reads the file again
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Files().payload.size()));
    SimpleBundleLoader::Instance().UnloadAll();
}
BENCHMARK(BM_AssetFromBundle);

void BM_PlainFileRead(benchmark::State& state) {
    Files();
    std::string path = (Files().dir / "plain.txt").string();
    for (auto _ : state) {
        // Opening at the end lets `tellg` give the size, 65,536, and the seek then returns to the
        // start. Opening and closing the stream are timed too.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::vector<uint8_t> bytes(size_t(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Files().payload.size()));
}
BENCHMARK(BM_PlainFileRead);

void BM_PreadOpenFile(benchmark::State& state) {
    Files();
    const std::string path = (Files().dir / "res/bench.vantor3d").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the bundle");
        return;
    }
    const size_t n = Files().payload.size();
    // Three payloads in is 3 * 65,536 = 196,608. The bundle's own layout is not accounted for,
    // which does not matter here because only the amount read is checked, not the content.
    const off_t at = off_t(3 * n);  // about where f3.txt lies
    for (auto _ : state) {
        std::vector<uint8_t> bytes(n);
        // `pread` takes its offset explicitly, so every iteration reads the same range without a
        // seek.
        if (::pread(fd, bytes.data(), n, at) != ssize_t(n)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_PreadOpenFile);

}  // namespace

VANTOR_BENCHMARK_MAIN();
