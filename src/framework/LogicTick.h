#pragma once
#include <cstdint>

namespace vantor::CoreFoundation {

// A clock that follows the engine's unscaled real time at an adjustable speed, starting at the
// real time of its first use. Kept in double seconds so it stays exact over long sessions.
class LogicTick {
public:
    float scale = 1.0f;  // 0 stops it

    // Once per frame: adds the real time since the previous update times scale. Real time is read
    // in double seconds (the frame's float delta would drift over a long session).
    void Update();
    uint64_t GetTick();  // milliseconds
    double nowTick() const { return nowTick_; }

private:
    void StartIfNeeded();
    double nowTick_ = 0;  // seconds; 0 means not started
    double lastReal_ = 0;
};

}  // namespace vantor::CoreFoundation
