#include "engine/runtime/Clock.h"

#include <chrono>

#include "engine/core/Error.h"

namespace vantor::engine {

double RealClock::Now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ManualClock::Advance(double seconds) {
    // A monotonic clock never goes back; a negative step is a test bug worth hearing about.
    if (!(seconds >= 0.0)) throw ArgumentError("ManualClock cannot go backwards");
    double cur = now_.load(std::memory_order_relaxed);
    while (!now_.compare_exchange_weak(cur, cur + seconds, std::memory_order_acq_rel)) {}
}

void ManualClock::Set(double t) { now_.store(t, std::memory_order_release); }

}  // namespace vantor::engine
