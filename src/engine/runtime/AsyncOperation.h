#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

// A long-running engine operation (scene load, bundle load, ...) that scripts and routines watch.
// Held by std::shared_ptr; a routine can co_await it and resumes on the first frame it is done.
// The producer reports through SetProgress and Complete, from any thread; completion callbacks run
// on the thread that calls Complete (normally the main thread), outside any lock.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
    VANTOR_SYSTEM_TYPE(AsyncOperation)
public:
    using Completed = std::function<void(AsyncOperation&)>;

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;

    bool isDone() const { return done_.load(std::memory_order_acquire); }
    float progress() const { return progress_.load(std::memory_order_acquire); }

    // Load order hint for producers that queue work (higher first).
    int priority = 0;
    // Producers that can finish in two phases (scene loads) hold at progress 0.9 until this is true.
    bool allowSceneActivation = true;

    // Runs at once when the operation is already done, otherwise once when it completes.
    void AddCompleted(Completed cb);

    // Producer side. Progress is clamped to [0, 1] and never moves back; Complete is idempotent.
    void SetProgress(float p);
    void Complete();

private:
    std::atomic<float> progress_{0};
    std::atomic<bool> done_{false};
    std::mutex mu_;  // completed_ and the done transition
    std::vector<Completed> completed_;
};

}  // namespace vantor::engine
