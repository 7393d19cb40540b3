// Start-up of the client as a user meets it: a fresh `vantor run` process on packed demo-like
// content, against a bare LuaJIT start (`luajit -e ""`, the interpreter the client embeds), each
// iteration running both back to back. Wall time from spawn to exit; peak RSS from the child's
// rusage. Three client runs: `--version` (the executable loaded and its static set-up, nothing
// booted), one frame (boot and the first frame, then shut down) and 300 idle frames (peak memory
// at idle). The reported time is the client's; the counters give the reference's and the ratios
// (medians over the iterations of a repetition).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/BundlePacker.h"

#include "support/BenchTypes.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace vantor;

namespace {

struct ChildRun {
    bool ok = false;
    double ms = 0;
    double rssMB = 0;
    std::string why;
};

// Runs `args` (searched on PATH) through the probe, which times it and reads its peak memory;
// fails unless it exits 0.
ChildRun Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(VANTOR_PROBE_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ChildRun r;
    int fds[2];
    if (::pipe(fds) != 0) {
        r.why = "no pipe";
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    if (err != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.why = std::string("cannot run the probe ") + VANTOR_PROBE_PATH +
                (err ? std::string(": ") + std::strerror(err) : "");
        return r;
    }
    long rssKiB = 0;
    int code = -1;
    if (std::sscanf(out.c_str(), "%lf %ld %d", &r.ms, &rssKiB, &code) != 3) {
        r.why = "the probe said '" + out + "'";
        return r;
    }
    r.rssMB = double(rssKiB) / 1024.0;
    r.ok = code == 0;
    if (!r.ok)
        r.why = args[0] + " " + (args.size() > 1 ? args[1] : "") + " exited with " + std::to_string(code) +
                (code == 127 ? " (not found)" : "");
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The demo's content (scene, assets, shaders, its Lua modules), packed as vantor-pack packs it,
// with an entry script that loads the demo's modules and enters the game without a server.
struct PackedContent {
    fs::path root;
    std::string error;
    PackedContent() {
        const fs::path src = VANTOR_SOURCE_DIR;
        root = fs::temp_directory_path() / ("vantor_startup_bench_" + std::to_string(::getpid()));
        fs::remove_all(root);
        try {
            fs::create_directories(root);
            fs::copy(src / "content/demo", root / "content", fs::copy_options::recursive);
            fs::copy_file(src / "src/engine/script/lua/VantorBase.lua", root / "content/Lua/VantorBase.lua",
                          fs::copy_options::overwrite_existing);
            Write(root / "content/Lua/Main.lua",
                  "local util = require(\"Include.util\")\n"
                  "local greeting = require(\"Game.greeting\")\n"
                  "DemoMain = { message = util.join(greeting.words, \" \") }\n"
                  "local ticks = 0\n"
                  "WorldInterface = { OnUpdate = function() ticks = ticks + 1 end,"
                  " OnPlayerAiUpdate = function() end }\n"
                  "GameApp.EnterGame()\n");
            assets::BundlePacker::Options o;
            o.contentDir = (root / "content").string();
            o.outDir = (root / "streaming").string();
            o.version = "1.0.0.0";
            assets::BundlePacker::Pack(o);
        } catch (const std::exception& e) {
            error = std::string("cannot pack the content: ") + e.what();
        }
    }
    ~PackedContent() { fs::remove_all(root); }
    std::vector<std::string> Run(int frames) const {
        return {VANTOR_PLAYER_PATH,
                "run",
                "--content",
                (root / "content").string(),
                "--scene",
                "Game",
                "--streaming",
                (root / "streaming").string(),
                "--persistent",
                (root / "persistent").string(),
                "--frames",
                std::to_string(frames),
                "--fps",
                "1000"};
    }
};

const PackedContent& Content() {
    static const PackedContent c;
    return c;
}

const std::vector<std::string> kBareLuaJit{"luajit", "-e", ""};

// Runs `subject` and the bare interpreter alternately; the iteration's time is the subject's.
void SideBySide(benchmark::State& state, const std::vector<std::string>& subject) {
    if (!Content().error.empty()) {
        state.SkipWithError(Content().error.c_str());
        return;
    }
    std::vector<double> ms, refMs, ratio, rss, refRss;
    for (auto _ : state) {
        ChildRun ref = Spawn(kBareLuaJit);
        ChildRun run = Spawn(subject);
        if (!ref.ok || !run.ok) {
            state.SkipWithError((ref.ok ? run.why : ref.why + " (the Debian package luajit installs it)").c_str());
            return;
        }
        state.SetIterationTime(run.ms / 1000.0);
        ms.push_back(run.ms);
        refMs.push_back(ref.ms);
        ratio.push_back(run.ms / ref.ms);
        rss.push_back(run.rssMB);
        refRss.push_back(ref.rssMB);
    }
    state.counters["ms"] = Median(ms);
    state.counters["luajit_ms"] = Median(refMs);
    state.counters["ratio"] = Median(ratio);
    state.counters["rss_MB"] = Median(rss);
    state.counters["luajit_rss_MB"] = Median(refRss);
}

void BM_VersionOnly(benchmark::State& state) { SideBySide(state, {VANTOR_PLAYER_PATH, "--version"}); }
BENCHMARK(BM_VersionOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstFrameAfterExec(benchmark::State& state) { SideBySide(state, Content().Run(1)); }
BENCHMARK(BM_FirstFrameAfterExec)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleFrames300(benchmark::State& state) { SideBySide(state, Content().Run(300)); }
BENCHMARK(BM_IdleFrames300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

VANTOR_BENCHMARK_MAIN();
