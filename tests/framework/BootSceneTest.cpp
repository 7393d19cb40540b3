// The start-up chain end to end: boot scene content files run by the `vantor` executable.
#include <gtest/gtest.h>

#include <vector>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    std::string out;
    int code = -1;
    size_t Count(const std::string& s) const {
        size_t n = 0;
        for (size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
        return n;
    }
    size_t At(const std::string& s) const { return out.find(s); }
};

RunResult Vantor(const std::string& args) {
    std::string cmd = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor run " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    r.code = WEXITSTATUS(pclose(p));
    return r;
}

// A content folder whose start scene holds a launcher (its settings admit Info lines) and a test
// entry with these fields.
std::string BootContent(const std::string& name, const std::string& entryFields) {
    fs::path dir = fs::temp_directory_path() / ("vantor_boot_" + std::to_string(::getpid()) + "_" + name);
    // Every folder made here is removed when the test program ends.
    static struct Cleanup {
        std::vector<fs::path> dirs;
        ~Cleanup() {
            std::error_code ec;
            for (auto& d : dirs) fs::remove_all(d, ec);
        }
    } cleanup;
    cleanup.dirs.push_back(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << R"({"format": "vantor-settings", "version": 1, "startScene": "Boot"})";
    std::ofstream(dir / "scenes" / "Boot.scene.json") << R"({"format": "vantor-scene", "version": 1, "name": "Boot",
      "objects": [{"id": 1, "name": "App", "components": [
        {"type": "Launcher", "fields": {"defaultSetting": {"ref": 2}}},
        {"id": 2, "type": "PlatformSetting", "fields": {"debugLevel": 3}},
        {"type": "BootTestEntry", "fields": )" + entryFields +
                                                             R"(}]}]})";
    return dir.string();
}

}  // namespace

TEST(BootScene, DemoBootSceneRunsTheChainFrameByFrame) {
    RunResult r = Vantor("--content " VANTOR_SOURCE_DIR "/content/demo --scene Boot --frames 8 --arg SkipSDK=true");
    ASSERT_EQ(r.code, 0) << r.out;
    // A step that yields Skipped ends at once: the next phase starts in the same frame.
    EXPECT_NE(r.At("OnPreparing (frame 1)"), std::string::npos) << r.out;
    EXPECT_NE(r.At("OnPreparing yields Skipped (frame 3)"), std::string::npos) << r.out;
    EXPECT_NE(r.At("Preparing vote (frame 3)"), std::string::npos) << r.out;
    EXPECT_EQ(r.Count("after Skipped"), 0u);
    // The scene manager's step waits one frame for the boot scene to unload into "Persist".
    EXPECT_LT(r.At("Initializing vote (frame 4)"), r.At("Launcher.Initialized (frame 4)"));
    // The platform entry lends its name; the command-line argument reached the settings in force.
    EXPECT_NE(r.At("OnInitialized on linux-demo, SkipSDK=true (frame 4)"), std::string::npos) << r.out;
    // Quit is vetoed by the QuitGuard vote; the engine's end still shuts down, once.
    EXPECT_NE(r.At("QuitGuard: vetoed (frame 7)"), std::string::npos) << r.out;
    EXPECT_NE(r.At("Quit refused (frame 7)"), std::string::npos) << r.out;
    EXPECT_EQ(r.Count("OnShutdown"), 1u);
    EXPECT_NE(r.At("ran 8 frames"), std::string::npos) << r.out;
}

TEST(BootScene, AcceptedQuitEndsTheRunAndShutsDownOnce) {
    RunResult r = Vantor("--content " + BootContent("quit", R"({"quitAfterFrames": 2})") + " --frames 30");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.At("QuitGuard: agreed"), std::string::npos) << r.out;
    EXPECT_LT(r.At("Quit accepted"), r.At("ran "));
    EXPECT_EQ(r.Count("OnShutdown"), 1u) << r.out;
    EXPECT_EQ(r.Count("ran 30 frames"), 0u) << r.out;
}

TEST(BootScene, FailuresEndStartUp) {
    struct Case {
        const char* name;
        const char* fields;
        const char* message;
    } cases[] = {
        {"nofactory", R"({"makeApp": false})", "Entry class is not incorrect"},
        {"nocamera", R"({"provideMainCamera": false})",
         "The main camera is not set.\nThe main camera can be set up by the CameraManager component."},
        {"vote", R"({"failInitializingVote": true})", "Initializing vote: fails"},
    };
    for (auto& c : cases) {
        RunResult r = Vantor("--content " + BootContent(c.name, c.fields) + " --frames 6");
        // The run ends at the failure, with status 1 and the reason.
        ASSERT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.At("vantor: Start-up failed: "), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_GE(r.Count(c.message), 1u) << c.name << "\n" << r.out;
        EXPECT_EQ(r.Count("start-up failed"), 1u) << c.name << "\n" << r.out;
        EXPECT_EQ(r.Count("OnInitialized"), 0u) << c.name;
        EXPECT_EQ(r.Count("OnShutdown"), 0u) << c.name;  // an application that never started does not shut down
    }
}
