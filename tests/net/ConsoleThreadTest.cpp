// The log console across threads, with a real second thread (this suite also runs under
// ThreadSanitizer): lines logged off the main thread reach the listeners on the main thread,
// during the frame, while the GUI pass reads what the listeners keep.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/gui/Gui.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/MainThread.h"
#include "engine/player/Player.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

TEST(ConsoleThreads, LinesFromAnotherThreadReachListenersOnTheMainThreadInOrder) {
    Console::SetEcho(false);
    Time::UseManualClock();
    std::vector<std::string> seen;  // written by the listener, read by the GUI pass: main thread only
    int offMain = 0;
    int token = Application::AddLogMessageReceived([&](std::string_view m, std::string_view, LogType) {
        if (m.rfind("io ", 0) != 0) return;
        if (!MainThread::IsCurrent()) ++offMain;
        seen.emplace_back(m);
    });
    size_t drawn = 0;
    int drawer = Gui::AddDrawer([&] {
        drawn = seen.size();
        if (!seen.empty()) Gui::Label(seen.back());
    });

    constexpr int kLines = 300;
    std::atomic<bool> finished{false}, framing{false};
    std::thread io([&] {
        // Logs once the main thread is framing, so that lines arrive during frames even when this
        // thread would otherwise finish before the first one.
        while (!framing.load()) std::this_thread::yield();
        for (int i = 0; i < kLines; ++i) CoreFoundation::Log::Info("io " + std::to_string(i));
        finished = true;
    });
    Player player;
    int frames = 0;
    framing = true;
    do {
        player.RunFrame();
        ++frames;
    } while (!finished.load());
    io.join();
    EXPECT_EQ(offMain, 0);
    player.RunFrame();  // takes what was queued after the last frame
    EXPECT_EQ(Console::Queued(), 0u);
    ASSERT_EQ(seen.size(), size_t(kLines));
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[i], "io " + std::to_string(i));
    EXPECT_EQ(drawn, size_t(kLines));
    EXPECT_GT(frames, 0);

    // A main-thread line after queued ones: the queued ones are raised first.
    std::thread([] { CoreFoundation::Log::Info("io late"); }).join();
    CoreFoundation::Log::Info("io main");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], "io late");
    EXPECT_EQ(seen.back(), "io main");

    Gui::RemoveDrawer(drawer);
    Application::RemoveLogMessageReceived(token);
    RoutineScheduler::Main().StopEverything();
    Time::UseManualClock();
    Console::SetEcho(true);
}

}  // namespace
