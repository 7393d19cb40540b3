#pragma once
#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

// A handle whose progress its owner sets (stored as given, not clamped).
class ProgressHandle : public YieldHandle {
public:
    ProgressHandle() = default;
    explicit ProgressHandle(float start) : progress_(start) {}
    float Progress() const override { return progress_; }
    void SetProgress(float p) {
        if (CheckCompleted()) progress_ = p;
    }

private:
    float progress_ = 0;
};

}  // namespace vantor::CoreFoundation
