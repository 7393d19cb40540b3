// The packer executable: its help and version, the demo content packed with its content checked,
// and the refusals a user meets first, each with its message and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"

namespace fs = std::filesystem;
using namespace vantor;

namespace {

// Holds what one run of the packer leaves behind. The code stays at -1 when the process did not
// exit normally, so neither an expected 0 nor an expected 1 can match it.
struct ToolRun {
    int code = -1;
    std::string out, err;
};

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep the folders of tests running side by side apart.
        // Clearing the folder first matters because process ids come round again and an earlier
        // run may have left files there.
        root = fs::temp_directory_path() / ("vantor-pack-tool-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        // The tests do not unload the bundles they load, so this happens here, before the files
        // behind them are deleted.
        engine::AssetBundle::UnloadAllAssetBundles(true);
        fs::remove_all(root);
    }
    // Makes the parent folders first, since an ofstream does not create them. The stream is a
    // temporary and closes at the end of its statement, so the file is complete before Pack starts
    // the tool.
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    // Built by appending: "\"" + string makes GCC 12 report a false -Wrestrict in Release.
    static std::string Quoted(const fs::path& p) { return std::string(1, '"').append(p.string()).append(1, '"'); }
    // Returns an empty string when the file cannot be opened, so a missing output file shows up as
    // a failed text comparison.
    static std::string Slurp(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Runs the tool through the shell and waits for it. The arguments go into the command line as
    // they are, so callers must quote their paths. Both output files are overwritten by the next
    // call, which is why their text is copied into the result.
    ToolRun Pack(const std::string& args) {
        const std::string exe = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor-pack";
        const fs::path out = root / "tool.out", err = root / "tool.err";
        const int status =
            std::system(("\"" + exe + "\" " + args + " >\"" + out.string() + "\" 2>\"" + err.string() + "\"").c_str());
        ToolRun r;
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back
        // as 256, and WEXITSTATUS turns it into 1 again.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }
    fs::path root;
};

TEST_F(PackTool, HelpNamesTheToolsVersionAndVersionSetsTheBundles) {
    ToolRun help = Pack("--help");
    ASSERT_EQ(help.code, 0);
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
              "vantor-pack " VANTOR_VERSION ": the bundle packer of the Vantor client");
    for (const char* says : {"scenes/**", "Lua/VantorBase.lua", "Resources/", "FILE:LINE: REASON"})
        EXPECT_NE(help.out.find(says), std::string::npos) << says;

    // The demo, checked with every type the client registers; the resources stay where they are.
    ToolRun r =
        Pack("\"" VANTOR_SOURCE_DIR "/content/demo\" \"" + (root / "streaming").string() + "\" --version 2.3.4.5");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("(version 2.3.4.5)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("vantor-pack: kept in the content folder Resources/ (built-in resources)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vantor-pack: kept in the content folder settings.json (read at start-up)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
    // Loads the written bundle back, so the version is checked in the packed data and not just in
    // the tool's report.
    auto* b = engine::AssetBundle::LoadFromFile((root / "streaming/version.vantor3d").string());
    ASSERT_NE(b, nullptr);
    auto* v = b->LoadAsset<engine::TextAsset>("version");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->text(), "2.3.4.5");
}

TEST_F(PackTool, RefusesWithTheFileAndLineAndWritesNothing) {
    Write("c/Lua/Main.lua", "print('hi')");
    Write("c/scenes/Main.scene.json", "{\"format\": \"vantor-scene\",\n \"objects\": [\n  {\"id\": 1,}\n]}\n");
    Write("c/Resources/Nav/Floor.navmesh", "{\"format\": \"vantor-navmesh\", \"version\": 1}");
    const std::string args = Quoted(root / "c") + " " + Quoted(root / "out");
    ToolRun r = Pack(args);
    EXPECT_EQ(r.code, 1);
    const std::string c = (root / "c").string();
    // rfind with position 0 matches at the very start, so the scene's complaint must open the
    // error output; the leading line break in the next check puts the navmesh's on a line of its
    // own.
    EXPECT_EQ(r.err.rfind(c + "/scenes/Main.scene.json:3: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n" + c + "/Resources/Nav/Floor.navmesh:1: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vantor-pack: 2 content files refused; nothing written\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "out"));

    // A scenes folder the client would not read.
    fs::remove_all(root / "c/scenes");
    // The bad navmesh goes too, leaving the folder's spelling as the one thing to refuse.
    fs::remove_all(root / "c/Resources");
    Write("c/Scenes/Main.scene.json", R"({"format": "vantor-scene", "version": 1, "objects": []})");
    r = Pack(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the scenes folder is spelled 'scenes/'"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "out"));
    // Nothing but the folder's case changes here, so the success that follows shows that the
    // spelling alone caused the refusal. Main.scene.json comes out as scene_main, in lower case.
    fs::rename(root / "c/Scenes", root / "c/scenes");
    r = Pack(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "out/res/scene_main.vantor3d"));
}

}  // namespace
