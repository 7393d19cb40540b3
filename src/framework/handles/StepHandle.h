#pragma once
#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

// Sequential steps with weights adding up to at most 1. The steps are not dependencies:
// completing or interrupting the StepHandle is its owner's business.
class StepHandle : public YieldHandle {
public:
    StepHandle(Ptr handle, float length) { NextStep(std::move(handle), length); }

    // progress of the finished steps + the current step's progress × its weight.
    float Progress() const override;
    // The current step counts in full and the new one takes the rest of the range (at most
    // `length`). A step that would not fit (the finished steps reach 1) is refused with a warning
    // and changes nothing.
    void NextStep(Ptr handle, float length);

    const Ptr& current() const { return handle_; }
    float length() const { return length_; }

private:
    Ptr handle_;
    float progress_ = 0;
    float length_ = 0;
};

}  // namespace vantor::CoreFoundation
