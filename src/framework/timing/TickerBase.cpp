/*
 * Extends 32-bit millisecond readings to 64 bits and keeps one game and one system count per
 * runtime. TickerPolicy hands out ITicker objects that forward to a TickerBase made on demand. A
 * count's zero is therefore its first GetTick, not the moment the policy object is created.
 */
#include "framework/timing/TickerBase.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"

namespace vantor::CoreFoundation {

namespace {
// Each runtime's tickers start a new zero at first use.
struct Tickers {
    std::unique_ptr<TickerBase> game, sys;
    std::unique_ptr<ITicker> gamePolicy, sysPolicy;
};
engine::StateSlot<Tickers> tickerState;
Tickers& T() { return tickerState.Get("TickerPolicy"); }
TickerBase& GameBase() {
    if (!T().game) T().game = std::make_unique<TickerBase>(&Ticker::GetTick32Impl);
    return *T().game;
}
TickerBase& SysBase() {
    if (!T().sys) T().sys = std::make_unique<TickerBase>();
    return *T().sys;
}
}  // namespace

VANTOR_STATE(kTickerState, "TickerPolicy", tickerState);

TickerBase::TickerBase() : TickerBase(&TickerBase::GetTick32) {}

TickerBase::TickerBase(TickFunc f) : tickFunc(std::move(f)) { baseTick = tickFunc(); }

// A reading below the previous one counts as a wrap: 4294967290 followed by 5 yields 4294967301
// before the base is subtracted. The source is read under the lock, since a late-stored older
// reading would look like a wrap.
uint64_t TickerBase::GetTick() {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t t = tickFunc();
    if (t < preTick) ++preHiTick;
    preTick = t;
    return ((uint64_t(uint32_t(preHiTick)) << 32) + t) - baseTick;
}

uint32_t TickerBase::GetTick32() { return engine::Time::TickCount(); }

uint32_t Ticker::GetTick32Impl() {
    const double ms = double(engine::Time::time()) * 1000.0;
    // Going through 64 bits makes large times wrap modulo 2^32, which TickerBase expects; a direct
    // out-of-range conversion from double is undefined.
    return ms <= 0 ? 0u : uint32_t(uint64_t(ms));
}

uint64_t Ticker::GetTick() { return GameBase().GetTick(); }
uint64_t SysTicker::GetTick() { return SysBase().GetTick(); }

ITicker& TickerPolicy::Ticker() {
    if (!T().gamePolicy) T().gamePolicy = std::make_unique<CoreFoundation::Ticker>();
    return *T().gamePolicy;
}

ITicker& TickerPolicy::SysTicker() {
    if (!T().sysPolicy) T().sysPolicy = std::make_unique<CoreFoundation::SysTicker>();
    return *T().sysPolicy;
}

}  // namespace vantor::CoreFoundation
