#include "framework/timing/LogicTick.h"

#include "engine/runtime/Time.h"

namespace vantor::CoreFoundation {

void LogicTick::StartIfNeeded() {
    if (nowTick_ != 0) return;
    nowTick_ = engine::Time::realtimeSinceStartupAsDouble();
}

void LogicTick::Update() {
    StartIfNeeded();
    nowTick_ += double(engine::Time::unscaledDeltaTime()) * double(scale);
}

uint64_t LogicTick::GetTick() {
    StartIfNeeded();
    // The nudge keeps a whole millisecond whole despite binary fractions (1.1 s * 1000).
    const double ms = nowTick_ * 1000.0 + 1e-6;
    return ms <= 0 ? 0 : uint64_t(ms);
}

}  // namespace vantor::CoreFoundation
