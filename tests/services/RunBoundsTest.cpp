#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "ServicesFixture.h"
#include "assets/BundlePacker.h"
#include "main/PlayerCommand.h"

namespace servicestest {
namespace {

// `vantor run` on packed demo content whose Main script is replaced: start-up failures end the
// run with status 1 and the reason, and --seconds ends a script stuck in a loop.
struct RunBoundsTest : ServicesFixture {
    // Packs the demo content with `main` as Lua/Main.lua; returns the streaming folder.
    fs::path Pack(const std::string& main) {
        fs::path content = root / "content";
        fs::remove_all(content);
        fs::copy(fs::path(VANTOR_SOURCE_DIR) / "content/demo", content, fs::copy_options::recursive);
        fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua",
                      content / "Lua/VantorBase.lua");
        if (!main.empty()) WriteFile(content / "Lua/Main.lua", main);
        assets::BundlePacker::Options o;
        o.contentDir = content.string();
        o.outDir = (root / "streaming").string();
        fs::remove_all(o.outDir);
        assets::BundlePacker::Pack(o);
        return root / "streaming";
    }
    int Run(const fs::path& streaming, const std::string& seconds) {
        out.str("");
        err.str("");
        std::vector<std::string> args{"run",
                                      "--content",
                                      (root / "content").string(),
                                      "--scene",
                                      "Game",
                                      "--streaming",
                                      streaming.string(),
                                      "--persistent",
                                      (root / "persistent").string(),
                                      "--seconds",
                                      seconds};
        cli::PlayerCommand::Pacing pacing;
        pacing.clock = clock;
        pacing.waitUntil = [this](double t) {
            if (t > clock->Now()) clock->Set(t);
        };
        return cli::PlayerCommand::Main(args, out, err, &pacing);
    }
    std::ostringstream out, err;
};

TEST_F(RunBoundsTest, FailedStartUpsExitWithOneAndTheReason) {
    fs::path streaming = Pack("error('boom at start')");
    EXPECT_EQ(Run(streaming, "5"), 1);
    EXPECT_NE(err.str().find("Start-up failed: Main.lua:1: boom at start"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");

    // A truncated script bundle.
    TearDown();
    SetUp();
    streaming = Pack("");
    fs::resize_file(streaming / "Lua/lua.vantor3d", 3000);
    EXPECT_EQ(Run(streaming, "5"), 1);
    EXPECT_NE(err.str().find("Start-up failed: "), std::string::npos) << err.str();

    // A --streaming folder that is not there.
    EXPECT_EQ(Run(root / "nowhere", "5"), 2);
    EXPECT_NE(err.str().find("--streaming: no folder"), std::string::npos) << err.str();
}

TEST_F(RunBoundsTest, SecondsEndAScriptStuckInALoop) {
    // The count hook stops the script inside the interpreter (again each time a pcall swallows
    // it); the frame comes back and the run ends with status 1.
    fs::path streaming = Pack("while true do pcall(error, 'x') end");
    EXPECT_EQ(Run(streaming, "0.2"), 1);
    EXPECT_NE(err.str().find("the script was still running when the run's --seconds were up"), std::string::npos)
        << err.str();
}

TEST_F(RunBoundsTest, SecondsEndEvenALoopNoHookReaches) {
    // LuaJIT runs no hook inside a compiled loop: then the process itself ends, with the reason.
    // PUC Lua's hook stops it like any other.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path streaming = Pack("local n = 0 while true do n = n + 1 end");
    EXPECT_EXIT(
        {
            int code = Run(streaming, "0.2");
            std::cerr << err.str();
            std::exit(code);
        },
        ::testing::ExitedWithCode(1), "--seconds");
    // The child ended without its tear-down: its folder goes here. Only folders of processes that
    // are gone: another run of this suite on the machine may be using its own right now.
    const std::string prefix = "vantor_services_";
    const std::string suffix = std::string("_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto& e : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) != 0 || !n.ends_with(suffix) || e.path() == root) continue;
        const pid_t pid = pid_t(std::atol(n.c_str() + prefix.size()));
        if (pid > 0 && ::kill(pid, 0) == 0) continue;
        std::error_code ec;
        fs::remove_all(e.path(), ec);
    }
}

}  // namespace
}  // namespace servicestest
