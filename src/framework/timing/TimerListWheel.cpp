#include "framework/timing/TimerListWheel.h"

#include <algorithm>
#include <string>

#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

void TimerListWheel::Init(uint64_t msUnit, int32_t bits, TimerListWheel* smaller, TimerListWheel* bigger,
                          TimerChunkPool* pool, const TimerIndexCells* cells, uint64_t now) {
    msUint = msUnit;
    bitSize = bits;
    smallerWheel = smaller;
    biggerWheel = bigger;
    chunks = pool;
    indexCells = cells;
    baseTick = msUnit == 1 ? now : now + msUnit;
    index = 0;
    timerCount = 0;
    occupied.fill(0);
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
    const int slot = w->SlotFor(runTick);
    w->array[size_t(slot)].AddEntry(*chunks, e);
    w->Mark(slot);
    ++w->timerCount;
}

void TimerListWheel::NoteCancelled(uint64_t runTick) {
    TimerListWheel* w = LevelFor(runTick);
    const int slot = w->SlotFor(runTick);
    TimerList& l = w->array[size_t(slot)];
    w->timerCount -= l.NoteCancelled(*chunks);
    if (l.Empty()) w->Unmark(slot);
}

void TimerListWheel::ReportMissing(uint64_t runTick, uint32_t timerSeqID) {
    TimerListWheel* w = LevelFor(runTick);
    const int slot = w->SlotFor(runTick);
    Log::Error("DeleteTimer stack: TimerManager.DeleteTimer");
    Log::Error("DeleteTimer Error : runTick:" + std::to_string(runTick) + ",seqID:" + std::to_string(timerSeqID) +
               ",index:" + std::to_string(int(w->index)) + ",idx:" + std::to_string(slot));
}

int TimerListWheel::NextMarked(int from, int last) const {
    for (int word = from >> 6; word <= last >> 6; ++word) {
        uint64_t bits = occupied[size_t(word)];
        if (word == from >> 6) bits &= ~uint64_t(0) << (from & 63);
        if (bits) {
            const int slot = (word << 6) + __builtin_ctzll(bits);
            return slot <= last ? slot : -1;
        }
    }
    return -1;
}

void TimerListWheel::Execute(uint64_t now, float) {
    if (smallerWheel) return;
    // The slot where the last pass ended runs again (it may have gained timers since), then every
    // slot up to now. Base and index always name the slot being run, so timers added by handlers
    // land relative to the true current millisecond and never fire early.
    for (;;) {
        const int at = index;
        if (Marked(at)) {
            // The next slot this pass reaches: its first timers' lines come in while this one runs.
            const uint64_t ahead = std::min<uint64_t>(uint64_t(kSlots - 1 - at), now > baseTick ? now - baseTick : 0);
            if (ahead > 0)
                if (const int next = NextMarked(at + 1, at + int(ahead)); next >= 0)
                    array[size_t(next)].PrefetchFirst();
            array[size_t(at)].Execute(timerCount, *chunks, *indexCells);
            if (array[size_t(at)].Empty()) Unmark(at);
        }
        if (baseTick >= now) break;
        // Empty slots are skipped: on to the next slot with timers, the last slot of this turn or
        // now, whichever comes first. No handler runs in between, so nothing can land there.
        const uint64_t limit = std::min<uint64_t>(uint64_t(kSlots - 1 - index), now - baseTick);
        if (limit > 0) {
            const int next = NextMarked(index + 1, index + int(limit));
            const uint64_t step = next < 0 ? limit : uint64_t(next - index);
            index = uint8_t(index + step);
            baseTick += step;
            continue;
        }
        ++index;
        ++baseTick;
        if (index == 0 && biggerWheel) biggerWheel->Turn();
    }
}

void TimerListWheel::Turn() {
    TimerList& slot = array[index];
    Unmark(index);
    ++index;
    // Only the entries move down; the timers themselves stay where they are.
    timerCount -= slot.Drain(*chunks, [this](const TimerEntry& e) { smallerWheel->AddEntry(e); });
    baseTick += msUint;
    if (index == 0 && biggerWheel) biggerWheel->Turn();  // this level wrapped
}

void TimerListWheel::Clear() {
    for (TimerList& l : array) l.Clear(*chunks);
    timerCount = 0;
    occupied.fill(0);
}

}  // namespace vantor::CoreFoundation
