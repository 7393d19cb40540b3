#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace vantor::engine {

// Work handed from other threads (HTTP worker, sockets) to the main thread. The player drains the
// queue at frame step 4, before routines resume; tests may drain it directly.
class MainThread {
public:
    static void Post(std::function<void()> fn);
    // Runs everything posted so far, in order; returns how many ran. Main thread only.
    static size_t Drain();
    static size_t Pending();
};

}  // namespace vantor::engine
