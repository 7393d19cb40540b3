#pragma once
#include <array>
#include <cstdint>

#include "framework/timing/Timer.h"

namespace vantor::CoreFoundation {

// One level of the timing wheel: 256 slots of 2^bitSize milliseconds. Level 0 runs due timers;
// a coarser level hands a slot's timers down when that slot comes due (Turn).
class TimerListWheel {
public:
    static constexpr int kSlots = 256;
    static constexpr int kReservedPerSlot = 4;

    std::array<TimerList, kSlots> array;
    uint8_t index = 0;
    int32_t timerCount = 0;
    int32_t bitSize = 0;
    uint64_t msUint = 1;
    uint64_t baseTick = 0;
    TimerListWheel* smallerWheel = nullptr;
    TimerListWheel* biggerWheel = nullptr;

    void Init(uint64_t msUnit, int32_t bits, TimerListWheel* smaller, TimerListWheel* bigger, uint64_t now);
    // Files the timer in the coarsest level (from this one down) whose base tick it has reached.
    void AddTimer(Timer* timer);
    void AddEntry(const TimerEntry& e);
    bool DeleteTimer(uint64_t runTick, uint32_t timerSeqID);
    // Level 0 only: runs every slot from the current one up to now, one millisecond at a time.
    void Execute(uint64_t now, float timeScale = 1.0f);
    void Turn();
    void Clear();
    uint8_t TickIdxDelta(uint64_t runTick) const { return uint8_t((runTick - baseTick) >> bitSize); }

private:
    TimerListWheel* LevelFor(uint64_t runTick);
    int SlotFor(uint64_t runTick) const;
};

}  // namespace vantor::CoreFoundation
