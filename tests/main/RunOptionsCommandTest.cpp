// The client command's own help, version and folder checks, and content that carries no base
// script of its own.
#include "ClientRunSupport.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

int RunCommand(std::vector<std::string> args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    int code = cli::PlayerCommand::Main(args, o, e);
    out = o.str();
    err = e.str();
    return code;
}

TEST(RunOptionsCommand, RunHelpVersionAndAStreamingFolderWithoutBundles) {
    std::string out, err;
    EXPECT_EQ(RunCommand({"run", "--help"}, out, err), 0);
    EXPECT_NE(out.find("--persistent DIR"), std::string::npos) << out;
    EXPECT_NE(out.find("(default $XDG_DATA_HOME/vantor, else ~/.local/share/vantor)"), std::string::npos) << out;
    EXPECT_NE(out.find("Ctrl-C or SIGTERM"), std::string::npos) << out;

    EXPECT_EQ(RunCommand({"--version"}, out, err), 0);
    EXPECT_EQ(out, "vantor 0.1.5\n");

    fs::path empty = fs::temp_directory_path() / ("vantor-empty-streaming-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    EXPECT_EQ(RunCommand({"run", "--content", std::string(VANTOR_SOURCE_DIR) + "/content/demo", "--streaming", empty.string(),
                   "--frames", "1"},
                  out, err),
              2);
    EXPECT_NE(err.find("holds no packed bundles"), std::string::npos) << err;
    EXPECT_EQ(err.find("VantorBase.lua"), std::string::npos) << err;
    fs::remove_all(empty);
}

// Packed content without Lua/VantorBase.lua starts on the client's built-in base script, the
// scripts see the same engine version the command line prints, and a script edited since the
// pack is pointed out.
TEST(RunOptionsCommand, ContentWithoutABaseScriptStartsOnTheBuiltInOne) {
    fs::path root = fs::temp_directory_path() / ("vantor-no-base-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + std::string(clientrun::kAppNode) + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
    clientrun::Write(root / "content/Lua/Main.lua", R"(
        print("base: " .. tostring(type(vantor) == "table" and vantor.traceback ~= nil))
        print("engine version: " .. GameApp.GetEngineVersion())
    )");
    clientrun::RunResult run = clientrun::RunPacked(root, 5);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("base: true"), 1);
    EXPECT_EQ(run.Count("engine version: 0.1.5"), 1);
    EXPECT_EQ(run.Count("newer than the packed bundle"), 0);

    // A script edited after packing still runs in its packed form, and the run says so once.
    clientrun::Write(root / "content/Lua/Main.lua", "print('edited')");
    fs::last_write_time(root / "content/Lua/Main.lua", fs::file_time_type::clock::now() + std::chrono::hours(1));
    run = clientrun::RunClient(root, 5);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("Lua/Main.lua is newer than the packed bundle; run vantor-pack"), 1);
    EXPECT_EQ(run.Count("edited"), 0);
    EXPECT_EQ(run.Count("base: true"), 1);
    fs::remove_all(root);
}

}  // namespace
