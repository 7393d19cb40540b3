#include "engine/runtime/Time.h"

#include <cmath>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {
namespace {

constexpr float kDefaultFixedStep = 0.02f;
constexpr float kDefaultMaxDelta = 1.0f / 3.0f;
// Rounding slack so that five 0.02 s steps fit into 0.1 s.
constexpr double kStepEpsilon = 1e-7;

struct TimeState {
    std::shared_ptr<IClock> clock = std::make_shared<RealClock>();
    double startup = 0;
    double lastFrameStart = 0;
    double time = 0;
    double fixedTime = 0;
    double accumulator = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = kDefaultFixedStep;
    float maximumDeltaTime = kDefaultMaxDelta;
    bool inFixed = false;
    int frameCount = 0;
    int renderedFrameCount = 0;

    TimeState() { startup = lastFrameStart = clock->Now(); }
};

StateSlot<TimeState> timeState;

TimeState& TimeS() { return timeState.Get("Time"); }

void RequirePositive(float v, const char* what) {
    if (!std::isfinite(v) || v <= 0) throw ArgumentError(std::string(what) + " must be > 0");
}

}  // namespace

VANTOR_STATE(kTimeState, "Time", timeState);

double Time::timeAsDouble() { return TimeS().inFixed ? TimeS().fixedTime : TimeS().time; }
float Time::time() { return float(timeAsDouble()); }
float Time::deltaTime() { return TimeS().inFixed ? TimeS().fixedDeltaTime : TimeS().deltaTime; }
float Time::unscaledTime() { return float(TimeS().unscaledTime); }
float Time::unscaledDeltaTime() { return TimeS().unscaledDeltaTime; }
double Time::realtimeSinceStartupAsDouble() { return TimeS().clock->Now() - TimeS().startup; }
float Time::realtimeSinceStartup() { return float(realtimeSinceStartupAsDouble()); }
float Time::timeScale() { return TimeS().timeScale; }
float Time::fixedDeltaTime() { return TimeS().fixedDeltaTime; }
float Time::fixedTime() { return float(TimeS().fixedTime); }
float Time::maximumDeltaTime() { return TimeS().maximumDeltaTime; }
bool Time::inFixedTimeStep() { return TimeS().inFixed; }
int Time::frameCount() { return TimeS().frameCount; }
int Time::renderedFrameCount() { return TimeS().renderedFrameCount; }

void Time::set_timeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0) throw ArgumentError("timeScale must be >= 0");
    TimeS().timeScale = scale;
}

void Time::set_fixedDeltaTime(float step) {
    RequirePositive(step, "fixedDeltaTime");
    TimeS().fixedDeltaTime = step;
}

void Time::set_maximumDeltaTime(float step) {
    RequirePositive(step, "maximumDeltaTime");
    TimeS().maximumDeltaTime = step;
}

void Time::SetClock(std::shared_ptr<IClock> clock) {
    if (!clock) throw ArgumentError("Time::SetClock needs a clock");
    TimeState& s = TimeS();
    s.clock = std::move(clock);
    s.startup = s.lastFrameStart = s.clock->Now();
}

IClock& Time::clock() { return *TimeS().clock; }

uint32_t Time::TickCount() {
    double ms = std::floor(TimeS().clock->Now() * 1000.0);
    if (!(ms >= 0)) return 0;
    return uint32_t(uint64_t(std::fmod(ms, 4294967296.0)));
}

void Time::BeginFrame() {
    TimeState& s = TimeS();
    double now = s.clock->Now();
    double raw = now - s.lastFrameStart;
    if (!(raw > 0)) raw = 0;  // a clock set back (tests) or a repeated reading
    s.lastFrameStart = now;
    double capped = std::min(raw, double(s.maximumDeltaTime));
    double scaled = capped * s.timeScale;
    s.unscaledDeltaTime = float(raw);
    s.unscaledTime = now - s.startup;
    s.deltaTime = float(scaled);
    s.time += scaled;
    s.accumulator += scaled;
    s.inFixed = false;
    ++s.frameCount;
}

int Time::FixedStepsDue() {
    TimeState& s = TimeS();
    double step = s.fixedDeltaTime;
    int n = 0;
    while (s.accumulator + kStepEpsilon >= step) {
        s.accumulator -= step;
        ++n;
    }
    if (s.accumulator < 0) s.accumulator = 0;
    return n;
}

void Time::BeginFixedStep() {
    TimeState& s = TimeS();
    s.fixedTime += s.fixedDeltaTime;
    s.inFixed = true;
}

void Time::EndFixedStep() { TimeS().inFixed = false; }

void Time::EndFrame() { ++TimeS().renderedFrameCount; }

std::shared_ptr<ManualClock> Time::UseManualClock() {
    auto clock = std::make_shared<ManualClock>(0.0);
    SetClock(clock);
    return clock;
}

VANTOR_DEFINE_STATIC_LIBRARY(Time, "Time")
void Time::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<float>("time", &Time::time)
        .StaticProperty<float>("deltaTime", &Time::deltaTime)
        .StaticProperty<float>("unscaledTime", &Time::unscaledTime)
        .StaticProperty<float>("unscaledDeltaTime", &Time::unscaledDeltaTime)
        .StaticProperty<float>("realtimeSinceStartup", &Time::realtimeSinceStartup)
        .StaticProperty<float>("timeScale", &Time::timeScale, &Time::set_timeScale)
        .StaticProperty<float>("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime)
        .StaticProperty<float>("fixedTime", &Time::fixedTime)
        .StaticProperty<float>("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime)
        .StaticProperty<bool>("inFixedTimeStep", &Time::inFixedTimeStep)
        .StaticProperty<int>("frameCount", &Time::frameCount)
        .StaticProperty<int>("renderedFrameCount", &Time::renderedFrameCount);
}

}  // namespace vantor::engine
