/*
 * Timers, their parameter arrays and the chunks that hold slot entries are all recycled here
 * rather than allocated per use. A wheel slot is a list of chunks read through a cursor. A pass
 * takes each entry, runs its handler, then hands a repeating timer back to its owner or pools it.
 * Deleting a waiting timer only marks it, so its entry stays until the pass, a compaction or a
 * clear reaches it. Timers must go back through PoolTimer, which saves the parameters before
 * wiping the rest.
 */
#include "framework/timing/Timer.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "framework/log/Log.h"
#include "framework/timing/TimerManager.h"

namespace vantor::CoreFoundation {

// A null node, or one whose reference tests false, leaves the timer unbound, so IsValid stays true
// and the handler still runs.
void Timer::SetHoldGameObject(const engine::Object* node) {
    if (!node) return;
    engine::ObjectRef ref(node);
    if (!ref) return;
    gameObject = ref;
    isHoldGameObject = true;
}

void Timer::Reset() {
    tag = 0;
    seqID = 0;
    running = false;
    cancelled = false;
    loop = false;
    isHoldGameObject = false;
    gameObject = nullptr;
    owner = nullptr;
    parameters.reset();
    handler = nullptr;
}

void Timer::Cancel() {
    if (parameters) TimerParamPool::Instance().Free(std::move(parameters));
    Reset();
    // Set after Reset, which clears the flag; the pass relies on it to pool the timer without
    // calling it.
    cancelled = true;
}

void PoolTimer(Timer* timer) {
    // Must precede Reset, which would destroy the array instead of recycling it.
    if (timer->parameters) TimerParamPool::Instance().Free(std::move(timer->parameters));
    timer->Reset();
    TimerPool::Instance().Free(timer);
}

namespace {
constexpr uint32_t kPrefetch = 4;

void PrefetchTimer(const Timer* p) {
    if (!p) return;
    __builtin_prefetch(p);
    __builtin_prefetch(reinterpret_cast<const char*>(p) + 64);
}
}  // namespace

void TimerChunkPool::Refill() {
    blocks_.push_back(std::make_unique<TimerChunk[]>(kBlock));
    TimerChunk* block = blocks_.back().get();
    for (size_t i = kBlock; i-- > 0;) Put(block + i);  // lowest address first out
}

void TimerList::Reset(TimerChunkPool& pool) {
    for (TimerChunk* c = first; c;) {
        // Read before Put, which reuses the link for the free list.
        TimerChunk* next = c->next;
        pool.Put(c);
        c = next;
    }
    first = last = nullptr;
    // The executing and current fields stay untouched, since a pass may still be on the stack.
    head = waiting = cancelled = 0;
}

void TimerList::Execute(int32_t& count, TimerChunkPool& pool, const TimerIndexCells& index) {
    Timer* const outer = current;  // a handler may run another pass of this slot
    ++executing;
    // first and head are the cursor, shared with nested passes and reset by a clear; handlers may
    // append (and a nested pass may drop chunks) while one runs, so both are read again each time.
    // The timers of a slot lie anywhere in the pool: ask for the next ones' lines while this one
    // runs, as each costs a cache miss otherwise.
    if (first)
        for (uint32_t i = head, end = std::min(head + kPrefetch, first->count); i < end; ++i)
            PrefetchTimer(first->e[i].timer), index.Prefetch(first->e[i].id);
    for (;;) {
        TimerChunk* c = first;
        if (!c) break;
        if (head == c->count) {
            if (c == last) break;
            // Only a chunk that is not the last is given back here; the last one may still receive
            // entries from handlers.
            first = c->next;
            head = 0;
            pool.Put(c);
            continue;
        }
        // The lookahead can cross into the next chunk: with head 29 and 31 entries, ahead is 33,
        // which means entry 2 there.
        const uint32_t ahead = head + kPrefetch;
        const TimerEntry* soon = ahead < c->count                               ? &c->e[ahead]
                                 : c->next && ahead - c->count < c->next->count ? &c->next->e[ahead - c->count]
                                                                                : nullptr;
        if (soon) PrefetchTimer(soon->timer), index.Prefetch(soon->id);
        Timer* t = c->e[head].timer;
        // The entry is emptied and the cursor moved before the handler runs, so a nested pass or a
        // clear cannot take the same timer again.
        c->e[head].timer = nullptr;
        ++head;
        --waiting;
        if (!t) continue;
        --count;
        if (t->cancelled) {
            // Entries that came down from a coarser level may be cancelled without being counted
            // here, so the unsigned counter is kept from wrapping below zero.
            if (cancelled) --cancelled;
            PoolTimer(t);
            continue;
        }
        if (t->IsValid()) {
            t->running = true;
            current = t;
            // A failing handler is logged; the pass goes on with the next timer.
            try {
                t->handler(t->parameters.get());
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                Log::Error("Timer handler raised a non-standard exception");
            }
            current = outer;
            t->running = false;
        } else {
            t->loop = false;
        }
        if (t->loop && t->owner) {
            t->owner->ReAddTimer(*t);
        } else {
            // The owner has to be told before pooling, because Reset nulls the owner pointer.
            if (t->owner) t->owner->Forget(*t);
            PoolTimer(t);
        }
    }
    --executing;
    // The loop ends only when nothing is left, so this just returns the last chunk. After a nested
    // pass the outer one finds first null and stops.
    Reset(pool);
}

int TimerList::NoteCancelled(TimerChunkPool& pool) {
    ++cancelled;
    // No compaction while a pass holds the cursor. Otherwise it takes at least 16 deleted timers
    // making up half the slot: 16 of 32 compacts, 16 of 33 does not.
    if (executing || cancelled < 16 || cancelled * 2 < waiting) return 0;
    // Compacts in place: the write cursor never passes the read cursor.
    int dropped = 0;
    TimerChunk* wc = first;
    uint32_t wpos = 0;
    uint32_t i = head;
    for (TimerChunk* rc = first; rc; rc = rc->next, i = 0) {
        // The flag is in each timer's first line: fetch the next chunk's timers in parallel.
        if (rc == first)
            for (uint32_t k = i; k < rc->count; ++k) __builtin_prefetch(rc->e[k].timer);
        if (rc->next)
            for (uint32_t k = 0; k < rc->next->count; ++k) __builtin_prefetch(rc->next->e[k].timer);
        for (; i < rc->count; ++i) {
            Timer* t = rc->e[i].timer;
            if (!t) continue;
            if (t->cancelled) {
                PoolTimer(t), ++dropped;
                continue;
            }
            // A next chunk exists, as writing never gets ahead of reading.
            if (wpos == TimerChunk::kEntries) wc = wc->next, wpos = 0;
            wc->e[wpos++] = rc->e[i];
        }
    }
    head = cancelled = 0;
    waiting = uint32_t(waiting - uint32_t(dropped));
    if (wpos == 0) {  // nothing left
        Reset(pool);
        return dropped;
    }
    TimerChunk* rest = wc->next;
    wc->next = nullptr;
    // Only this count needs setting: AddEntry opens a new chunk only when the last is full, so the
    // earlier chunks are full before and after.
    wc->count = wpos;
    last = wc;
    while (rest) {
        TimerChunk* next = rest->next;
        pool.Put(rest);
        rest = next;
    }
    // The wheel subtracts this from its own timer count.
    return dropped;
}

void TimerList::Clear(TimerChunkPool& pool) {
    for (TimerChunk* c = first; c; c = c->next)
        for (uint32_t i = (c == first ? head : 0); i < c->count; ++i)
            if (Timer* t = c->e[i].timer) PoolTimer(t);
    Reset(pool);
    // Makes the pass pool the running timer after its handler instead of re-adding it to a cleared
    // wheel.
    if (current) current->loop = false;
}

// Never destroyed: managers may pool their timers during static destruction.
TimerPool& TimerPool::Instance() {
    static TimerPool* pool = new TimerPool();
    return *pool;
}

Timer* TimerPool::Get() {
    if (free_.empty()) {
        blocks_.emplace_back();
        Timer* block = blocks_.back().get();
        free_.reserve(free_.size() + kBlock);
        for (int i = kBlock - 1; i >= 0; --i) free_.push_back(block + i);  // lowest address first out
    }
    Timer* t = free_.back();
    free_.pop_back();
    return t;
}

// Does not reset the timer; PoolTimer does that first, so Get hands out cleared flags and handler.
void TimerPool::Free(Timer* timer) {
    if (timer->parameters) TimerParamPool::Instance().Free(std::move(timer->parameters));
    free_.push_back(timer);
}

void TimerPool::Clear() {
    // A block goes once every timer in it is pooled; timers still in use keep theirs.
    std::vector<std::pair<const Timer*, size_t>> starts;  // block start, index in blocks_
    for (size_t b = 0; b < blocks_.size(); ++b) starts.emplace_back(blocks_[b].get(), b);
    std::sort(starts.begin(), starts.end());
    std::vector<int> pooled(blocks_.size(), 0);
    auto blockOf = [&](const Timer* t) {
        // Finds the first block starting beyond t, then steps back one. SIZE_MAX sorts after any
        // real index, so a block's first timer maps to its own block and not the one before.
        auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(t, SIZE_MAX));
        return (--it)->second;
    };
    for (const Timer* t : free_) ++pooled[blockOf(t)];
    std::vector<bool> drop(blocks_.size());
    for (size_t b = 0; b < blocks_.size(); ++b) drop[b] = pooled[b] == kBlock;
    // Pointers into doomed blocks leave the free list before the storage goes, and while the block
    // indices still match.
    std::erase_if(free_, [&](const Timer* t) { return drop[blockOf(t)]; });
    size_t o = 0;
    // Kept blocks slide down in order. Assigning over a block destroys its timers first, and a
    // block assigned to itself is left alone.
    for (size_t b = 0; b < blocks_.size(); ++b)
        if (!drop[b]) blocks_[o++] = std::move(blocks_[b]);
    blocks_.resize(o);
    if (blocks_.empty()) {
        free_.clear();
        free_.shrink_to_fit();
    }
}

TimerPool::Block::Block() : raw_(new unsigned char[sizeof(Timer) * kBlock + 64]) {
    void* at = raw_.get();
    size_t room = sizeof(Timer) * kBlock + 64;
    // The 64 spare bytes cover the largest shift to a 64-byte boundary, so the aligned range still
    // fits.
    at = std::align(64, sizeof(Timer) * kBlock, at, room);
    timers_ = static_cast<Timer*>(at);
    for (int i = 0; i < kBlock; ++i) new (timers_ + i) Timer();
}

TimerPool::Block& TimerPool::Block::operator=(Block&& o) noexcept {
    if (this != &o) {
        // This block's timers must be destroyed while raw_ still owns their bytes.
        Destroy();
        raw_ = std::move(o.raw_);
        timers_ = o.timers_;
    }
    return *this;
}

void TimerPool::Block::Destroy() {
    // A null raw_ marks a moved-from block, whose timers_ still points at storage now owned
    // elsewhere.
    if (!raw_) return;
    // The timers were built by placement new in a byte array, so releasing the array alone would
    // not run their destructors.
    for (int i = 0; i < kBlock; ++i) timers_[i].~Timer();
    raw_.reset();
}

TimerParamPool& TimerParamPool::Instance() {
    static TimerParamPool* pool = new TimerParamPool();
    return *pool;
}

std::unique_ptr<TimerParams> TimerParamPool::Get(int paramCount) {
    if (paramCount < 0) paramCount = 0;
    auto it = pool.find(paramCount);
    if (it == pool.end()) it = pool.emplace(paramCount, LookAsideArrayList<engine::Variant>(paramCount, true)).first;
    return it->second.Pop();
}

void TimerParamPool::Free(std::unique_ptr<TimerParams> parameters) {
    if (!parameters) return;
    // Filed by its present size, so an array resized by a handler goes to the list for its new
    // length.
    const int n = int(parameters->size());
    auto it = pool.find(n);
    if (it == pool.end()) it = pool.emplace(n, LookAsideArrayList<engine::Variant>(n, true)).first;
    it->second.Push(std::move(parameters));
}

void TimerParamPool::Clear() { pool.clear(); }

}  // namespace vantor::CoreFoundation
