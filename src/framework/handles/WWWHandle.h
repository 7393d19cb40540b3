#pragma once
#include <memory>

#include "engine/web/WebRequest.h"
#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

// A handle over a web request: progress and completion are the request's (its download progress
// and done flag), with no call to Complete. As a dependency it lets its owner complete and gives
// it the request's progress. Main thread, like the request's completion.
class WWWHandle : public YieldHandle {
public:
    WWWHandle() = default;
    explicit WWWHandle(std::shared_ptr<engine::WebRequest> www) { Assign(std::move(www)); }

    float Progress() const override { return www_ ? www_->downloadProgress() : 0.0f; }
    bool IsCompleted() const override { return www_ && www_->isDone(); }
    // The first call stores the request; later ones are refused with an error.
    void Assign(std::shared_ptr<engine::WebRequest> www);

    const std::shared_ptr<engine::WebRequest>& www() const { return www_; }

private:
    std::shared_ptr<engine::WebRequest> www_;
    bool assigned_ = false;
};

}  // namespace vantor::CoreFoundation
