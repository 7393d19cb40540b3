#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "framework/LookAsideList.h"

namespace vantor::CoreFoundation {

using TimerParams = std::vector<engine::Variant>;

// One millisecond timer. Timers are owned by the TimerPool and recycled; hold a timer's id, not
// the timer, across passes (a repeating timer's id changes each time it is re-added).
class Timer {
public:
    using TimerHandler = std::function<void(TimerParams* parameters)>;
    using ReAddTimerHandler = std::function<void(Timer&)>;

    uint32_t seqID = 0;  // 1..16,777,214; 0 while pooled
    bool running = false;
    TimerHandler handler;
    ReAddTimerHandler ReAddHandler;
    std::unique_ptr<TimerParams> parameters;  // from TimerParamPool; returned with the timer
    uint64_t runTick = 0;               // within 40 bits
    int32_t delay = 0;
    bool loop = false;
    Timer* next = nullptr;
    bool isHoldGameObject = false;
    engine::ObjectRef gameObject;
    uint32_t tag = 0;
    uint64_t timerID = 0;

    // Ties the timer to a live node: once the node is gone the timer is neither called nor repeated.
    void SetHoldGameObject(const engine::Object* node);
    bool IsValid() const { return !isHoldGameObject || gameObject; }
    void Reset();
};

// One wheel slot: a singly linked list, new timers at the tail.
class TimerList {
public:
    Timer* head = nullptr;
    Timer* tail = nullptr;
    Timer* current = nullptr;  // the timer whose handler runs now; already off the list

    void AddTimer(Timer* timer);
    // 0 not found, 1 removed and pooled, 2 found while running (its repetition is stopped).
    int DeleteTimer(uint32_t timerSeqID);
    // Runs every timer of the slot, including ones its handlers append; each timer taken off the
    // list counts one down from count before its handler runs, so a handler may clear the wheel.
    void Execute(int32_t& count);
    // Pools the waiting timers; a running one is pooled by its pass once its handler returns.
    void Clear();
};

// Owns every timer; hands out pooled ones.
class TimerPool {
public:
    static TimerPool& Instance();
    Timer* Get();
    void Free(Timer* timer);  // parameters go back to TimerParamPool
    void Clear();             // drops the pooled timers
    int PooledCount() const { return timerList.Count(); }

private:
    TimerPool();
    std::vector<std::unique_ptr<Timer>> owned_;
    LookAsideList<Timer, Timer*> timerList;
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
