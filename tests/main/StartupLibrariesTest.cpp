// The client binary maps only what every run needs at start-up: HTTP (libcurl and its thirty
// dependencies), ICU and libcrypto (encrypted bundles) are opened when a run first uses them. Checked on the real executable,
// through the dynamic loader's own report of what it opened.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ClientRunSupport.h"

namespace fs = std::filesystem;
using namespace vantor;

TEST(StartupLibraries, AnIdleRunMapsNeitherHttpNorIcuNorCrypto) {
    const fs::path root = fs::temp_directory_path() / ("vantor-startup-libs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path content = root / "content";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    clientrun::Write(content / "Lua/Main.lua",
                     "WorldInterface = { OnUpdate = function() end, OnPlayerAiUpdate = function() end }\n"
                     "GameApp.EnterGame()\n");
    clientrun::PackContent(root);

    const std::string exe = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor";
    const fs::path log = root / "loader.log";
    const std::string cmd = "LD_DEBUG=files \"" + exe + "\" run --content \"" + content.string() + "\" --streaming \"" +
                            (root / "streaming").string() + "\" --persistent \"" + (root / "persistent").string() +
                            "\" --frames 30 --fps 1000 >\"" + log.string() + "\" 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream f(log);
    const std::string out((std::istreambuf_iterator<char>(f)), {});
    fs::remove_all(root);

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("vantor: ran 30 frames"), std::string::npos) << out;
    // The loader's report is there (the C++ runtime is always mapped) and names none of them.
    EXPECT_NE(out.find("libstdc++"), std::string::npos) << out;
    EXPECT_EQ(out.find("libcurl"), std::string::npos) << out;
    EXPECT_EQ(out.find("libicu"), std::string::npos) << out;
    EXPECT_EQ(out.find("libcrypto"), std::string::npos) << out;
}
