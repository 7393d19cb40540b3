#include "engine/runtime/MainThread.h"

#include <atomic>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"

namespace vantor::engine {
namespace {

// Taken while the process starts (at the latest by the initialiser below, during static
// initialisation, before any other thread exists); read-only afterwards.
std::thread::id MainId() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}
[[maybe_unused]] const bool kMainIdTaken = (MainId(), true);

struct Queue {
    std::mutex mu;
    std::vector<std::function<void()>> items;
    // Set with items under the lock: a frame with nothing posted drains without taking it.
    std::atomic<bool> any{false};
};

// Stays static: other threads post here at any time, also while no runtime is held (a transfer
// finishing as the client shuts down). What a runtime leaves queued goes with it (below).
Queue& queue() {
    static Queue q;
    return q;
}

// Drops what was posted and never drained, while the states the callbacks touch still exist, so
// that the next runtime does not run the last one's callbacks.
struct MainThreadState {
    void Clear() {
        std::vector<std::function<void()>> items;
        {
            Queue& q = queue();
            std::lock_guard lock(q.mu);
            items.swap(q.items);
            q.any.store(false, std::memory_order_relaxed);
        }
    }
};

StateSlot<MainThreadState> mainThreadState;

}  // namespace

VANTOR_STATE(kMainThreadState, "MainThread", mainThreadState);

bool MainThread::IsCurrent() { return std::this_thread::get_id() == MainId(); }

void MainThread::Check(const char* what) {
    if (!IsCurrent()) throw InvalidOperationError(std::string(what) + " may only be called on the main thread");
}

void MainThread::Post(std::function<void()> fn) {
    Queue& q = queue();
    std::lock_guard lock(q.mu);
    q.items.push_back(std::move(fn));
    q.any.store(true, std::memory_order_release);
}

size_t MainThread::Drain() {
    Queue& q = queue();
    // A post racing this check is drained by the next call.
    if (!q.any.load(std::memory_order_acquire)) return 0;
    std::vector<std::function<void()>> items;
    {
        std::lock_guard lock(q.mu);
        items.swap(q.items);
        q.any.store(false, std::memory_order_relaxed);
    }
    for (auto& fn : items) {
        try {
            fn();
        } catch (const std::exception& e) {
            Console::Exception(e.what());
        }
    }
    return items.size();
}

size_t MainThread::Pending() {
    Queue& q = queue();
    std::lock_guard lock(q.mu);
    return q.items.size();
}

}  // namespace vantor::engine
