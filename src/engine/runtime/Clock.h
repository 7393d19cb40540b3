#pragma once
#include <atomic>

namespace vantor::engine {

// A monotonic time source in seconds. The executable uses RealClock; tests drive a ManualClock.
class IClock {
public:
    virtual ~IClock() = default;
    virtual double Now() const = 0;
};

// The OS monotonic clock (seconds since an arbitrary, fixed origin, normally the boot).
class RealClock : public IClock {
public:
    double Now() const override;
};

// A clock that moves only when told to. Safe to read from any thread.
class ManualClock : public IClock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    void Advance(double seconds);
    void Set(double t);
    double Now() const override { return now_.load(std::memory_order_acquire); }

private:
    std::atomic<double> now_;
};

}  // namespace vantor::engine
