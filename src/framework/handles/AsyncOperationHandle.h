#pragma once
#include <memory>

#include "engine/runtime/AsyncOperation.h"
#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

// A handle over an engine operation that finishes by itself: progress and completion are the
// operation's, with no call to Complete. As a dependency it lets its owner complete and gives it
// the operation's progress; interrupting it (its owner interrupted) completes it at once.
class AsyncOperationHandle : public YieldHandle {
public:
    AsyncOperationHandle() = default;
    explicit AsyncOperationHandle(std::shared_ptr<engine::AsyncOperation> operation) { Assign(std::move(operation)); }

    float Progress() const override { return asyncOperation_ ? asyncOperation_->progress() : 0.0f; }
    bool IsCompleted() const override {
        return (asyncOperation_ && asyncOperation_->isDone()) || YieldHandle::IsCompleted();
    }
    // The first call stores the operation; later ones are refused with an error.
    void Assign(std::shared_ptr<engine::AsyncOperation> operation);

    const std::shared_ptr<engine::AsyncOperation>& asyncOperation() const { return asyncOperation_; }

private:
    std::shared_ptr<engine::AsyncOperation> asyncOperation_;
    bool assigned_ = false;
};

}  // namespace vantor::CoreFoundation
