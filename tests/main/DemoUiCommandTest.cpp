// The packed demo through the client command against the in-process dev server, with the demo's
// input file: Main loads the script-backed panel with UI.LoadUI, its callbacks come in the engine's
// order, its list's cells call their tables, a tap clicks the second item, another the Ok button, the held press long-presses Hold without clicking it, and
// the session's summary line reports it all.
#include "ClientRunSupport.h"

#include <chrono>
#include <thread>

#include "main/devserver/DevServer.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

TEST(DemoUiCommand, ThePanelShowsItsButtonsClickAndLongPressAndTheSummarySaysSo) {
    devserver::DevServerOptions so;
    so.quiet = true;
    so.pingIntervalMs = 0;
    devserver::DevServer server(so);
    uint16_t port = server.Start();

    fs::path root = fs::temp_directory_path() / ("vantor-demo-ui-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(fs::path(VANTOR_SOURCE_DIR) / "content/demo", root / "content", fs::copy_options::recursive);
    // Network replies come in real time: each frame leaves them a moment.
    clientrun::RunResult run = clientrun::RunPacked(
        root, 300, [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); },
        {"--scene", "Game", "--arg", "ServerAddress=127.0.0.1:" + std::to_string(port), "--arg", "DemoSeconds=3",
         "--input", (fs::path(VANTOR_SOURCE_DIR) / "scripts/demo-input.txt").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("demo: ui: Ok clicked"), 1);
    EXPECT_EQ(run.Count("demo: ui: Hold long-pressed"), 1);
    EXPECT_EQ(run.Count("demo: ui: item 1 clicked"), 1);
    // Seven cells (five lines in view and two spare) bind the first seven of the twenty items.
    EXPECT_EQ(run.Count("panel OnShowing>OnShowed>OnPrepared>OnPrepareEnd, cells bound 7, item clicked 1, clicks 1, "
                        "long presses 1/1 -> ok"),
              1);
    // The demo's usual notices (no extension bundles, the server closing) aside, nothing of the UI
    // or its scripts failed.
    for (auto& e : run.log)
        if ((e.type == engine::LogType::Error || e.type == engine::LogType::Exception) &&
            (e.message.find("UI") != std::string::npos || e.message.find(".lua") != std::string::npos ||
             e.message.find("panel") != std::string::npos))
            ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
