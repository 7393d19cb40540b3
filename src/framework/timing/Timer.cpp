#include "framework/timing/Timer.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "framework/log/Log.h"
#include "framework/timing/TimerManager.h"

namespace vantor::CoreFoundation {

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
    cancelled = true;
}

void PoolTimer(Timer* timer) {
    if (timer->parameters) TimerParamPool::Instance().Free(std::move(timer->parameters));
    timer->Reset();
    TimerPool::Instance().Free(timer);
}

namespace {
constexpr size_t kPrefetch = 4;
}

void TimerList::Execute(int32_t& count) {
    Timer* const outer = current;  // a handler may run another pass of this slot
    ++executing;
    // head is the cursor, shared with nested passes and reset by a clear; entries may grow (and
    // move) while a handler runs, so each one is read by index.
    // The timers of a slot lie anywhere in the pool: ask for the next ones' lines while this one
    // runs, as each costs a cache miss otherwise.
    auto prefetch = [this](size_t i) {
        if (i < entries.size())
            if (const Timer* p = entries[i].timer) {
                __builtin_prefetch(p);
                __builtin_prefetch(reinterpret_cast<const char*>(p) + 64);
            }
    };
    for (size_t i = head; i < head + kPrefetch; ++i) prefetch(i);
    while (head < entries.size()) {
        prefetch(head + kPrefetch);
        Timer* t = entries[head].timer;
        entries[head].timer = nullptr;
        ++head;
        if (!t) continue;
        --count;
        if (t->cancelled) {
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
            if (t->owner) t->owner->Forget(*t);
            PoolTimer(t);
        }
    }
    --executing;
    Reset();
}

int TimerList::NoteCancelled() {
    ++cancelled;
    const size_t waiting = entries.size() - head;
    if (executing || cancelled < 16 || size_t(cancelled) * 2 < waiting) return 0;
    size_t o = 0;
    int dropped = 0;
    constexpr size_t kAhead = 8;  // the flag is in each timer's first line: fetch them in parallel
    for (size_t i = head; i < head + kAhead && i < entries.size(); ++i)
        if (entries[i].timer) __builtin_prefetch(entries[i].timer);
    for (size_t i = head; i < entries.size(); ++i) {
        if (i + kAhead < entries.size() && entries[i + kAhead].timer) __builtin_prefetch(entries[i + kAhead].timer);
        Timer* t = entries[i].timer;
        if (!t) continue;
        if (t->cancelled) PoolTimer(t), ++dropped;
        else entries[o++] = entries[i];
    }
    entries.resize(o);
    head = cancelled = 0;
    return dropped;
}

void TimerList::Clear() {
    for (size_t i = head; i < entries.size(); ++i)
        if (Timer* t = entries[i].timer) PoolTimer(t);
    Reset();
    if (current) current->loop = false;
}

// Never destroyed: managers may pool their timers during static destruction.
TimerPool& TimerPool::Instance() {
    static TimerPool* pool = new TimerPool();
    return *pool;
}

Timer* TimerPool::Get() {
    if (free_.empty()) {
        blocks_.push_back(std::make_unique<Timer[]>(kBlock));
        Timer* block = blocks_.back().get();
        free_.reserve(free_.size() + kBlock);
        for (int i = kBlock - 1; i >= 0; --i) free_.push_back(block + i);  // lowest address first out
    }
    Timer* t = free_.back();
    free_.pop_back();
    return t;
}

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
        auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(t, SIZE_MAX));
        return (--it)->second;
    };
    for (const Timer* t : free_) ++pooled[blockOf(t)];
    std::vector<bool> drop(blocks_.size());
    for (size_t b = 0; b < blocks_.size(); ++b) drop[b] = pooled[b] == kBlock;
    std::erase_if(free_, [&](const Timer* t) { return drop[blockOf(t)]; });
    size_t o = 0;
    for (size_t b = 0; b < blocks_.size(); ++b)
        if (!drop[b]) blocks_[o++] = std::move(blocks_[b]);
    blocks_.resize(o);
    if (blocks_.empty()) {
        free_.clear();
        free_.shrink_to_fit();
    }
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
    const int n = int(parameters->size());
    auto it = pool.find(n);
    if (it == pool.end()) it = pool.emplace(n, LookAsideArrayList<engine::Variant>(n, true)).first;
    it->second.Push(std::move(parameters));
}

void TimerParamPool::Clear() { pool.clear(); }

}  // namespace vantor::CoreFoundation
