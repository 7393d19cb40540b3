#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vantor::CoreFoundation {

class ITicker {
public:
    virtual ~ITicker() = default;
    virtual uint64_t GetTick() = 0;  // milliseconds
};

using TickFunc = std::function<uint32_t()>;

// Widens a wrapping 32-bit millisecond source into a 64-bit count that starts at 0 at
// construction (the base tick is the first reading). Safe to read from any thread.
class TickerBase {
public:
    TickerBase();  // the system tick count
    explicit TickerBase(TickFunc tickFunc);

    uint64_t GetTick();
    // The OS millisecond tick count (the engine's TickCount).
    static uint32_t GetTick32();

private:
    uint64_t preHiTick = 0;
    uint32_t preTick = 0;
    uint32_t baseTick = 0;
    TickFunc tickFunc;
    std::mutex lock_;
};

// Engine game time (scaled), in milliseconds since first use.
class Ticker : public ITicker {
public:
    uint64_t GetTick() override;
    static uint32_t GetTick32Impl();
};

// OS tick count, in milliseconds since first use.
class SysTicker : public ITicker {
public:
    uint64_t GetTick() override;
};

// The runtime's tickers; each starts at zero on its first use in the runtime.
class TickerPolicy {
public:
    static ITicker& Ticker();
    static ITicker& SysTicker();
};

}  // namespace vantor::CoreFoundation
