#pragma once
#include "engine/core/TypeHooks.h"
#include <cstdint>
#include <memory>

#include "engine/runtime/Clock.h"

namespace vantor::engine {

struct TypeInfo;

// Frame time. Every value is read at the start of the frame (BeginFrame) and stays the same for
// the whole frame. The clock is injectable; SetClock and the frame calls belong to the main thread.
//
// A frame's raw step is the clock's advance since the previous frame start (since startup for the
// first frame), never negative. deltaTime is that step capped at maximumDeltaTime and multiplied
// by timeScale; time is the sum of deltaTimes. unscaledDeltaTime is the raw step, uncapped;
// unscaledTime is the clock reading at the frame start, relative to startup.
//
// Fixed steps run in game time: the capped, scaled step is added to an accumulator; FixedStepsDue()
// returns how many whole fixedDeltaTime steps fit and removes them, so fixedTime never runs ahead of
// time, timeScale 0 runs none, and a long stall costs at most maximumDeltaTime / fixedDeltaTime
// steps. Between BeginFixedStep and EndFixedStep, deltaTime reads fixedDeltaTime and time reads
// fixedTime, as FixedUpdate expects.
class Time {
public:
    static float time();
    static double timeAsDouble();  // the same, without float rounding in long sessions
    static float deltaTime();
    static float unscaledTime();
    static float unscaledDeltaTime();
    static float realtimeSinceStartup();  // live: read from the clock at every call
    static double realtimeSinceStartupAsDouble();
    static float timeScale();
    static float fixedDeltaTime();
    static float fixedTime();
    static float maximumDeltaTime();
    static bool inFixedTimeStep();
    static int frameCount();
    static int renderedFrameCount();

    // ArgumentError for negative or non-finite scales and for steps that are not > 0.
    static void set_timeScale(float scale);
    static void set_fixedDeltaTime(float step);
    static void set_maximumDeltaTime(float step);

    // Replaces the clock and restarts "startup" at its current reading (frame counters are kept).
    static void SetClock(std::shared_ptr<IClock> clock);
    static IClock& clock();

    // The OS millisecond tick: milliseconds of the clock, wrapping at 2^32.
    static uint32_t TickCount();

    // Player side.
    static void BeginFrame();
    static int FixedStepsDue();
    static void BeginFixedStep();  // advances fixedTime by one step
    static void EndFixedStep();
    static void EndFrame();

    // Installs a fresh ManualClock at 0 and answers it (a test or a paced run drives it).
    static std::shared_ptr<ManualClock> UseManualClock();

    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine
