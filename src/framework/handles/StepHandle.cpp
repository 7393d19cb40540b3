/*
 * Folds the finished steps into one number and keeps a handle for the current step alone.
 */
#include "framework/handles/StepHandle.h"

#include <algorithm>

#include "engine/core/Error.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

float StepHandle::Progress() const { return handle_ ? progress_ + handle_->Progress() * length_ : progress_; }

void StepHandle::NextStep(Ptr handle, float length) {
    if (!CheckCompleted()) return;
    if (!handle || !(length > 0)) {
        Log::Exception(ArgumentError("Invalid argument."));
        return;
    }
    // With 0.2 finished and a step of 0.3, a new length of 0.8 starts at 0.5 and is cut to 0.5.
    float finished = progress_ + length_;
    if (finished >= 1) {
        Log::Warning("Progress is out of range.");
        return;
    }
    progress_ = finished;
    handle_ = std::move(handle);
    length_ = std::min(1 - progress_, length);
}

}  // namespace vantor::CoreFoundation
