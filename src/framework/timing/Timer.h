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
class alignas(32) Timer {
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
    // The owner's index of waiting timers chains through them: the next timer in the bucket
    // (TimerChainEnd() after the last), null while not indexed.
    Timer* indexNext = nullptr;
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

// 96 bytes on a 32-byte boundary: every timer lies in two cache lines, both asked for ahead of
// its pass.
static_assert(sizeof(Timer) == 96);

// Ends a bucket's chain of timers; never dereferenced.
inline Timer* TimerChainEnd() { return reinterpret_cast<Timer*>(uintptr_t(alignof(Timer))); }

// A slot's record of one timer: its id (run tick << 24 | sequence), so levels hand timers down
// without touching the timer itself.
struct TimerEntry {
    uint64_t id;
    Timer* timer;  // null once taken
};

// A manager's index buckets as a pass sees them: the last run of a timer unlinks it there, so
// the pass asks for its bucket (named by the entry's id) a few timers ahead.
struct TimerIndexCells {
    Timer** cells = nullptr;
    size_t mask = 0;
    void Prefetch(uint64_t id) const {
        if (cells) __builtin_prefetch(&cells[size_t(id & 0xffffffu) & mask], 1);
    }
};

// A run of a slot's entries. Slots keep their entries in chunks taken from their manager's pool
// and given back as soon as a pass or a turn is done with them: whatever a slot held a moment ago
// is what the next slot to grow writes into, so a busy wheel writes to memory that is in cache
// and, once the pool has reached its largest size, never allocates.
struct TimerChunk {
    static constexpr uint32_t kEntries = 31;
    TimerChunk* next;
    uint32_t count;
    TimerEntry e[kEntries];
};

// Free chunks, last given back first out. Blocks stay until the pool goes.
class TimerChunkPool {
public:
    static constexpr size_t kBlock = 16;  // chunks per allocation
    TimerChunkPool() = default;
    TimerChunkPool(const TimerChunkPool&) = delete;
    TimerChunkPool& operator=(const TimerChunkPool&) = delete;

    TimerChunk* Get() {
        if (!free_) Refill();
        TimerChunk* c = free_;
        free_ = c->next;
        c->next = nullptr;
        c->count = 0;
        return c;
    }
    void Put(TimerChunk* c) {
        c->next = free_;
        free_ = c;
    }

private:
    void Refill();
    TimerChunk* free_ = nullptr;
    std::vector<std::unique_ptr<TimerChunk[]>> blocks_;
};

// One wheel slot: its timers in the order they were added, in a list of chunks; entries of the
// first chunk before head are gone. A deleted timer keeps its entry (the timer is marked
// cancelled), so a delete moves nothing and never searches the slot.
class TimerList {
public:
    TimerChunk* first = nullptr;
    TimerChunk* last = nullptr;
    uint32_t head = 0;
    uint32_t waiting = 0;  // entries from head on
    uint32_t cancelled = 0;  // entries whose timers were deleted (a lower bound: cascades drop it)
    Timer* current = nullptr;  // the timer whose handler runs now; already taken from the slot
    int executing = 0;

    void AddEntry(TimerChunkPool& pool, const TimerEntry& e) {
        if (!last || last->count == TimerChunk::kEntries) {
            TimerChunk* c = pool.Get();
            (last ? last->next : first) = c;
            last = c;
        }
        last->e[last->count++] = e;
        ++waiting;
    }
    bool Empty() const { return !first || (first == last && head == first->count); }
    // Runs every timer of the slot, including ones its handlers append; each timer taken from the
    // slot counts one down from count before its handler runs, so a handler may clear the wheel.
    void Execute(int32_t& count, TimerChunkPool& pool, const TimerIndexCells& index);
    // Asks for the lines of the first timers a pass of this slot will run.
    void PrefetchFirst() const {
        if (!first) return;
        for (uint32_t i = head, end = std::min<uint32_t>(head + 4, first->count); i < end; ++i)
            if (const Timer* p = first->e[i].timer) {
                __builtin_prefetch(p);
                __builtin_prefetch(reinterpret_cast<const char*>(p) + 64);
            }
    }
    // Hands every waiting entry to add, in order, and empties the slot; each chunk goes back to
    // the pool once read, so the adds reuse it.
    template <class F>
    int Drain(TimerChunkPool& pool, F&& add) {
        int n = 0;
        uint32_t i = head;
        for (TimerChunk* c = first; c;) {
            for (; i < c->count; ++i)
                if (c->e[i].timer) add(c->e[i]), ++n;
            TimerChunk* next = c->next;
            pool.Put(c);
            c = next;
            i = 0;
        }
        first = last = nullptr;
        head = waiting = cancelled = 0;
        return n;
    }
    // Pools the waiting timers; a running one is pooled by its pass once its handler returns.
    void Clear(TimerChunkPool& pool);
    // Counts one more deleted timer; once they are most of the slot (and no pass walks it), drops
    // their entries and pools them, so deleted timers never pile up in a slot far in the future.
    // Returns how many entries went.
    int NoteCancelled(TimerChunkPool& pool);

private:
    void Reset(TimerChunkPool& pool);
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
    // kBlock timers on a cache-line boundary (the allocator only promises 16 bytes).
    class Block {
    public:
        Block();
        Block(Block&& o) noexcept : raw_(std::move(o.raw_)), timers_(o.timers_) {}
        Block& operator=(Block&& o) noexcept;
        ~Block() { Destroy(); }
        Timer* get() const { return timers_; }

    private:
        void Destroy();
        std::unique_ptr<unsigned char[]> raw_;
        Timer* timers_ = nullptr;
    };
    TimerPool() = default;
    std::vector<Block> blocks_;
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
