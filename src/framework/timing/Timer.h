#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "framework/pool/LookAsideList.h"

namespace vantor::CoreFoundation {

using TimerParams = std::vector<engine::Variant>;
class TimerManager;

// One millisecond timer. Timers are owned by the TimerPool and recycled; hold a timer's id, not
// the timer, across passes (a repeating timer's id changes each time it is re-added).
class Timer {
public:
    using TimerHandler = std::function<void(TimerParams* parameters)>;

    // What a pass reads first, in the first cache line: flags, ticks and the handler.
    uint32_t seqID = 0;  // 1..16,777,214; 0 while pooled
    bool running = false;
    bool loop = false;
    bool isHoldGameObject = false;
    bool cancelled = false;  // deleted while its entry waits in a slot; pooled when the slot runs
    int32_t delay = 0;
    uint32_t tag = 0;
    uint64_t runTick = 0;  // within 40 bits
    uint64_t timerID = 0;
    TimerHandler handler;
    TimerManager* owner = nullptr;  // re-adds a repeating timer after its handler
    // The owner's index of waiting timers chains through them: the next timer in the bucket, and
    // the link that points here (the bucket or the previous timer's next), null while not indexed.
    Timer* indexNext = nullptr;
    Timer** indexLink = nullptr;
    std::unique_ptr<TimerParams> parameters;  // from TimerParamPool; returned with the timer
    engine::ObjectRef gameObject;

    // Ties the timer to a live node: once the node is gone the timer is neither called nor repeated.
    void SetHoldGameObject(const engine::Object* node);
    bool IsValid() const { return !isHoldGameObject || gameObject; }
    void Reset();
    // Deleted: lets go of handler, parameters and node now; the timer itself stays out of the
    // pool until its slot comes up, so the entry there never names a reused timer.
    void Cancel();
};

// A slot's record of one timer: its id (run tick << 24 | sequence), so levels hand timers down
// without touching the timer itself.
struct TimerEntry {
    uint64_t id;
    Timer* timer;  // null once taken
};

// One wheel slot: its timers in the order they were added, in one array; entries before head are
// gone. A deleted timer keeps its entry (the timer is marked cancelled), so a delete moves nothing
// and never searches the slot.
class TimerList {
public:
    std::vector<TimerEntry> entries;
    uint32_t head = 0;
    uint32_t cancelled = 0;  // entries whose timers were deleted (a lower bound: cascades drop it)
    Timer* current = nullptr;  // the timer whose handler runs now; already taken from the slot
    int executing = 0;

    void AddTimer(Timer* timer) { entries.push_back(TimerEntry{timer->timerID, timer}); }
    void AddEntry(const TimerEntry& e) { entries.push_back(e); }
    bool Empty() const { return head == entries.size(); }
    // Runs every timer of the slot, including ones its handlers append; each timer taken from the
    // slot counts one down from count before its handler runs, so a handler may clear the wheel.
    void Execute(int32_t& count);
    // Asks for the lines of the first timers a pass of this slot will run.
    void PrefetchFirst() const {
        for (size_t i = head, end = std::min<size_t>(head + 4, entries.size()); i < end; ++i)
            if (const Timer* p = entries[i].timer) {
                __builtin_prefetch(p);
                __builtin_prefetch(reinterpret_cast<const char*>(p) + 64);
            }
    }
    // Hands every waiting entry to add, in order, and empties the slot.
    template <class F>
    int Drain(F&& add) {
        int n = 0;
        for (size_t i = head; i < entries.size(); ++i)
            if (entries[i].timer) add(entries[i]), ++n;
        Reset();
        return n;
    }
    // Pools the waiting timers; a running one is pooled by its pass once its handler returns.
    void Clear();
    // Counts one more deleted timer; once they are most of the slot (and no pass walks it), drops
    // their entries and pools them, so deleted timers never pile up in a slot far in the future.
    // Returns how many entries went.
    int NoteCancelled();

private:
    void Reset() {
        entries.clear();
        head = cancelled = 0;
    }
};

// Owns every timer, in blocks of contiguous storage; hands out pooled ones.
class TimerPool {
public:
    static constexpr int kBlock = 256;
    static TimerPool& Instance();
    Timer* Get();
    void Free(Timer* timer);  // parameters go back to TimerParamPool
    void Clear();  // drops the blocks whose timers are all pooled
    int PooledCount() const { return int(free_.size()); }

private:
    TimerPool() = default;
    std::vector<std::unique_ptr<Timer[]>> blocks_;
    std::vector<Timer*> free_;
};

class TimerParamPool {
public:
    static TimerParamPool& Instance();
    // An array of paramCount values; a pooled one keeps its old contents until overwritten.
    std::unique_ptr<TimerParams> Get(int paramCount);
    void Free(std::unique_ptr<TimerParams> parameters);
    void Clear();

private:
    std::map<int, LookAsideArrayList<engine::Variant>> pool;
};

// Pooling a timer: parameters to the parameter pool, Reset, then the timer pool.
void PoolTimer(Timer* timer);

}  // namespace vantor::CoreFoundation
