#include "framework/timing/TimerListWheel.h"

#include <algorithm>
#include <string>

#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

void TimerListWheel::Init(uint64_t msUnit, int32_t bits, TimerListWheel* smaller, TimerListWheel* bigger,
                          uint64_t now) {
    msUint = msUnit;
    bitSize = bits;
    smallerWheel = smaller;
    biggerWheel = bigger;
    baseTick = msUnit == 1 ? now : now + msUnit;
    index = 0;
    timerCount = 0;
    // Room for a few timers in every slot up front: a quiet client's timers then never make a
    // slot grow, however far round the coarse levels they travel.
    for (TimerList& l : array) l.entries.reserve(kReservedPerSlot);
}

TimerListWheel* TimerListWheel::LevelFor(uint64_t runTick) {
    TimerListWheel* w = this;
    while (w->smallerWheel && runTick < w->baseTick) w = w->smallerWheel;
    return w;
}

int TimerListWheel::SlotFor(uint64_t runTick) const {
    // Level 0 keeps the slot of the current millisecond for anything already due: an overdue
    // timer then runs in the next pass rather than a whole turn of the wheel late.
    if (!smallerWheel && runTick < baseTick) runTick = baseTick;
    const int64_t offset = int64_t(runTick - baseTick) >> bitSize;
    return int((offset + index) & (kSlots - 1));
}

void TimerListWheel::AddTimer(Timer* timer) { AddEntry(TimerEntry{timer->timerID, timer}); }

void TimerListWheel::AddEntry(const TimerEntry& e) {
    const uint64_t runTick = e.id >> 24;
    TimerListWheel* w = LevelFor(runTick);
    w->array[size_t(w->SlotFor(runTick))].AddEntry(e);
    ++w->timerCount;
}

bool TimerListWheel::DeleteTimer(uint64_t runTick, uint32_t timerSeqID) {
    TimerListWheel* w = LevelFor(runTick);
    const int slot = w->SlotFor(runTick);
    switch (w->array[size_t(slot)].DeleteTimer(timerSeqID)) {
        case 1: --w->timerCount; return true;
        case 2: return true;
        default: break;
    }
    Log::Error("DeleteTimer stack: TimerManager.DeleteTimer");
    Log::Error("DeleteTimer Error : runTick:" + std::to_string(runTick) + ",seqID:" + std::to_string(timerSeqID) +
               ",index:" + std::to_string(int(w->index)) + ",idx:" + std::to_string(slot));
    return false;
}

void TimerListWheel::Execute(uint64_t now, float) {
    if (smallerWheel) return;
    // The slot where the last pass ended runs again (it may have gained timers since), then one
    // slot per millisecond up to now. Base and index always name the slot being run, so timers
    // added by handlers land relative to the true current millisecond and never fire early.
    for (;;) {
        if (timerCount > 0 && !array[index].Empty()) array[index].Execute(timerCount);
        if (baseTick >= now) break;
        if (timerCount == 0) {
            // Nothing waits at this level: jump to the last slot of this turn (or to now).
            const uint64_t toTurnEnd = uint64_t(kSlots - 1 - index);
            const uint64_t step = std::min<uint64_t>(toTurnEnd, now - baseTick);
            if (step > 0) {
                index = uint8_t(index + step);
                baseTick += step;
                continue;
            }
        }
        ++index;
        ++baseTick;
        if (index == 0 && biggerWheel) biggerWheel->Turn();
    }
}

void TimerListWheel::Turn() {
    TimerList& slot = array[index];
    ++index;
    // Only the entries move down; the timers themselves stay where they are.
    timerCount -= slot.Drain([this](const TimerEntry& e) { smallerWheel->AddEntry(e); });
    baseTick += msUint;
    if (index == 0 && biggerWheel) biggerWheel->Turn();  // this level wrapped
}

void TimerListWheel::Clear() {
    for (TimerList& l : array) l.Clear();
    timerCount = 0;
}

}  // namespace vantor::CoreFoundation
