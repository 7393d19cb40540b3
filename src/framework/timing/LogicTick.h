#pragma once
#include <cstdint>

namespace vantor::CoreFoundation {

// A clock that follows the engine's unscaled real time at an adjustable speed, starting at the
// real time of its first use. Kept in double seconds so it stays exact over long sessions.
class LogicTick {
public:
    float scale = 1.0f;  // 0 stops it

    // Once per frame: starts at the real time since start-up when not started, then adds the
    // frame's unscaled delta times scale (summed in double seconds, so long sessions stay exact).
    void Update();
    uint64_t GetTick();  // milliseconds
    double nowTick() const { return nowTick_; }

private:
    void StartIfNeeded();
    double nowTick_ = 0;  // seconds; 0 means not started
};

}  // namespace vantor::CoreFoundation
