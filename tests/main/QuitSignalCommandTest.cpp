// The real `vantor` executable on packed content, stopped by SIGINT or SIGTERM: the game's shutdown
// runs in order and the preferences are saved.
#include <csignal>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>

#include "ClientRunSupport.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The camera object follows kAppNode with no comma in between, so that text has to end with its
// own separator for the JSON to parse.
const std::string kSignalScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                                 R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}
  ]})";

// The ready line is printed on the second update, not at load, so the signal arrives while the
// frame loop is already running. Both hooks are defined before EnterGame is called.
const char* kSignalMain = R"(
    WorldInterface = {}
    local n = 0
    function WorldInterface.OnUpdate()
        n = n + 1
        if n == 2 then print("signal-test: ready") end
    end
    function WorldInterface.OnShutdown() print("signal-test: shutdown") end
    GameApp.EnterGame()
)";

// A file that can't be opened reads as an empty string, so polling may start before the child has
// created its log.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts vantor with its output in `log`, waits (bounded) until the script is ticking, sends
// `sig` and answers the exit status.
int RunAndSignal(const fs::path& root, int sig, const fs::path& log) {
    std::string exe = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor";
    std::vector<std::string> args = {exe,
                                     "run",
                                     "--content",
                                     (root / "content").string(),
                                     "--streaming",
                                     (root / "streaming").string(),
                                     "--persistent",
                                     (root / "persistent").string(),
                                     "--seconds",
                                     "60"};
    pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC drops the output of the previous signal's run, since both runs write to the same
        // path.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        // execv wants a null-terminated array of mutable pointers; these point into the strings of
        // `args`, which must stay unchanged until the call.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process, and 127 matches neither expected status.
        _exit(127);
    }
    bool ready = false;
    for (int i = 0; i < 400 && !ready; ++i) {  // 20 s at the most
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready = ReadAll(log).find("signal-test: ready") != std::string::npos;
    }
    // A non-fatal check, so the child is still signalled and reaped when it never became ready.
    EXPECT_TRUE(ready) << ReadAll(log);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process that exits by itself gives its code, 143 for SIGTERM (128 + 15); one killed by the
    // signal's default action gives -15, so the two can't be confused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(QuitSignalCommand, SigtermAndSigintQuitInOrder) {
    ASSERT_TRUE(fs::exists(std::string(VANTOR_BINARY_DIR) + "/src/main/vantor")) << "build the vantor target first";
    fs::path root = fs::temp_directory_path() / ("vantor-signal-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", kSignalScene);
    clientrun::Write(root / "content/Lua/Main.lua", kSignalMain);
    clientrun::PackContent(root);

    for (int sig : {SIGTERM, SIGINT}) {
        // Without this, preferences saved by the SIGTERM run could satisfy the check in the SIGINT
        // run.
        fs::remove_all(root / "persistent");
        fs::path log = root / "run.log";
        EXPECT_EQ(RunAndSignal(root, sig, log), 128 + sig);
        std::string out = ReadAll(log);
        EXPECT_NE(out.find("shutting down (a second signal stops at once)"), std::string::npos) << out;
        EXPECT_NE(out.find("signal-test: shutdown"), std::string::npos) << out;
        // The start-up stored the bundle version; the run's end saved it.
        std::string prefs = ReadAll(root / "persistent/PlayerPrefs.dat");
        EXPECT_NE(prefs.find("AssetBaseVersion"), std::string::npos) << "preferences not saved";
    }
}

}  // namespace
