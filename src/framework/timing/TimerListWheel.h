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

    std::array<TimerList, kSlots> array;
    uint8_t index = 0;
    int32_t timerCount = 0;  // entries waiting here; a deleted timer's until its slot comes up
    int32_t bitSize = 0;
    uint64_t msUint = 1;
    uint64_t baseTick = 0;
    TimerListWheel* smallerWheel = nullptr;
    TimerListWheel* biggerWheel = nullptr;
    TimerChunkPool* chunks = nullptr;  // the manager's, shared by its levels
    const TimerIndexCells* indexCells = nullptr;  // the manager's
    // One bit per slot that holds entries, so a pass steps over empty slots a word at a time.
    std::array<uint64_t, kSlots / 64> occupied{};

    void Init(uint64_t msUnit, int32_t bits, TimerListWheel* smaller, TimerListWheel* bigger, TimerChunkPool* pool,
              const TimerIndexCells* cells, uint64_t now);
    // Files the timer in the coarsest level (from this one down) whose base tick it has reached.
    void AddTimer(Timer* timer);
    void AddEntry(const TimerEntry& e);
    // A timer filed under runTick was deleted: its slot counts it (and may drop such entries).
    void NoteCancelled(uint64_t runTick);
    // Logs a delete that found no waiting timer, with the slot its id names.
    void ReportMissing(uint64_t runTick, uint32_t timerSeqID);
    // Level 0 only: runs every slot from the current one up to now, one millisecond at a time.
    void Execute(uint64_t now, float timeScale = 1.0f);
    void Turn();
    void Clear();
    uint8_t TickIdxDelta(uint64_t runTick) const { return uint8_t((runTick - baseTick) >> bitSize); }

private:
    void Mark(int slot) { occupied[size_t(slot >> 6)] |= uint64_t(1) << (slot & 63); }
    void Unmark(int slot) { occupied[size_t(slot >> 6)] &= ~(uint64_t(1) << (slot & 63)); }
    bool Marked(int slot) const { return (occupied[size_t(slot >> 6)] >> (slot & 63)) & 1; }
    // The first marked slot in [from, last], or -1.
    int NextMarked(int from, int last) const;
    TimerListWheel* LevelFor(uint64_t runTick);
    int SlotFor(uint64_t runTick) const;
};

}  // namespace vantor::CoreFoundation
