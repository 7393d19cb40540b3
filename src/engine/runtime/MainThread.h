#pragma once
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor::engine {

// Work handed from other threads (HTTP worker, sockets) to the main thread. The player drains the
// queue at frame step 4, before routines resume; tests may drain it directly.
//
// The main thread is the thread that started the process. Entry points that only the main thread
// may use (scene graph changes, calls into Lua, the GUI pass) check it in debug builds.
class MainThread {
public:
    static bool IsCurrent();
    // Debug builds: InvalidOperationError naming `what` when called off the main thread.
    static void Check(const char* what);

    static void Post(std::function<void()> fn);
    // Runs everything posted so far, in order; returns how many ran. Main thread only.
    static size_t Drain();
    static size_t Pending();
};

}  // namespace vantor::engine

#ifdef NDEBUG
#define VANTOR_ASSERT_MAIN_THREAD(what) ((void)0)
#else
#define VANTOR_ASSERT_MAIN_THREAD(what) ::vantor::engine::MainThread::Check(what)
#endif
