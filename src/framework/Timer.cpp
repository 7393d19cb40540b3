#include "framework/Timer.h"

#include <exception>
#include <unordered_set>

#include "framework/Log.h"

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
    next = nullptr;
    loop = false;
    isHoldGameObject = false;
    gameObject = nullptr;
    ReAddHandler = nullptr;
    parameters.reset();
    handler = nullptr;
}

void PoolTimer(Timer* timer) {
    if (timer->parameters) TimerParamPool::Instance().Free(std::move(timer->parameters));
    timer->Reset();
    TimerPool::Instance().Free(timer);
}

void TimerList::AddTimer(Timer* timer) {
    timer->next = nullptr;
    if (tail)
        tail->next = timer;
    else
        head = timer;
    tail = timer;
}

int TimerList::DeleteTimer(uint32_t timerSeqID) {
    if (current && current->seqID == timerSeqID) {
        current->loop = false;  // pooled once its handler returns
        return 2;
    }
    Timer* prev = nullptr;
    for (Timer* t = head; t; prev = t, t = t->next) {
        if (t->seqID != timerSeqID) continue;
        (prev ? prev->next : head) = t->next;
        if (tail == t) tail = prev;
        PoolTimer(t);
        return 1;
    }
    return 0;
}

void TimerList::Execute(int32_t& count) {
    Timer* const outer = current;  // a handler may run another pass of this slot
    while (Timer* t = head) {
        // Off the list before the handler runs: a handler that clears the wheel then never
        // pools the timer under us; timers it appends to this slot still run in this pass.
        head = t->next;
        if (!head) tail = nullptr;
        t->next = nullptr;
        --count;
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
        if (t->loop && t->ReAddHandler)
            t->ReAddHandler(*t);
        else
            PoolTimer(t);
    }
}

void TimerList::Clear() {
    while (Timer* t = head) {
        head = t->next;
        PoolTimer(t);
    }
    tail = nullptr;
    if (current) current->loop = false;
}

// Never destroyed: managers may pool their timers during static destruction.
TimerPool& TimerPool::Instance() {
    static TimerPool* pool = new TimerPool();
    return *pool;
}

TimerPool::TimerPool()
    : timerList(true, [this] {
          owned_.push_back(std::make_unique<Timer>());
          return owned_.back().get();
      }) {}

Timer* TimerPool::Get() { return timerList.Pop(); }

void TimerPool::Free(Timer* timer) {
    if (timer->parameters) TimerParamPool::Instance().Free(std::move(timer->parameters));
    timerList.Push(timer);
}

void TimerPool::Clear() {
    std::unordered_set<Timer*> pooled;
    timerList.Flush([&](Timer*& t) { pooled.insert(t); });
    std::erase_if(owned_, [&](const std::unique_ptr<Timer>& t) { return pooled.count(t.get()) > 0; });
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
