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
    Timer* prev = nullptr;
    for (Timer* t = head; t; prev = t, t = t->next) {
        if (t->seqID != timerSeqID) continue;
        if (t->running) {
            t->loop = false;  // pooled once its handler returns
            return 2;
        }
        (prev ? prev->next : head) = t->next;
        if (tail == t) tail = prev;
        PoolTimer(t);
        return 1;
    }
    return 0;
}

int TimerList::Execute() {
    int taken = 0;
    while (Timer* t = head) {
        if (t->IsValid()) {
            t->running = true;
            // A failing handler is logged; the pass goes on with the next timer.
            try {
                t->handler(t->parameters.get());
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                Log::Error("Timer handler raised a non-standard exception");
            }
            t->running = false;
        } else {
            t->loop = false;
        }
        // Read next only now: timers the handler appended to this slot run in this pass.
        head = t->next;
        if (!head) tail = nullptr;
        t->next = nullptr;
        ++taken;
        if (t->loop && t->ReAddHandler)
            t->ReAddHandler(*t);
        else
            PoolTimer(t);
    }
    tail = nullptr;
    return taken;
}

void TimerList::Clear() {
    while (Timer* t = head) {
        head = t->next;
        PoolTimer(t);
    }
    tail = nullptr;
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
