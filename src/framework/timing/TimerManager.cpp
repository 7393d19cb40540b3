/*
 * Each kind of manager schedules timers on five wheel levels and keeps an index from id to timer
 * for deletion. CreateTimer fills a pooled timer, and AddTimer then indexes it and files it from
 * the coarsest level down. Execute runs level 0 of every existing manager up to its current tick,
 * and repeating timers come back through ReAddTimer. The managers share one state object, which
 * holds the sequence counter and the logic ticker, and they draw on the same timer and parameter
 * pools.
 */
#include "framework/timing/TimerManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "framework/timing/TickerBase.h"

namespace vantor::CoreFoundation {

namespace {
// Ticks keep 40 bits, so that with a 24-bit sequence number an id fills 64 bits.
constexpr uint64_t kTickMask = (uint64_t(1) << 40) - 1;

struct TimerState {
    std::array<std::unique_ptr<TimerManager>, eTM_Count> instances;
    std::unique_ptr<LogicTick> logic;
    uint32_t seqIDBase = 0;

    // Waiting timers hold handlers (script functions, objects): let them go while all is alive.
    void Clear() { TimerManager::Clear(); }
    ~TimerState() {
        // Managers go first: their destructors pool the waiting timers, which lets the next call
        // drop those blocks.
        for (auto& m : instances) m.reset();
        TimerManager::ClearUnusedTimers();
    }
};
engine::StateSlot<TimerState> timerState;
TimerState& TimersS() { return timerState.Get("TimerManager"); }
}  // namespace

VANTOR_STATE(kTimerState, "TimerManager", timerState);

LogicTick& TimerManager::logicTick() {
    if (!TimersS().logic) TimersS().logic = std::make_unique<LogicTick>();
    return *TimersS().logic;
}

TimerManager& TimerManager::Get(eTimerManager kind) {
    if (kind < eTM_Default || kind >= eTM_Count) throw ArgumentError("TimerManager kind out of range");
    auto& slot = TimersS().instances[size_t(kind)];
    if (!slot) {
        switch (kind) {
            case eTM_Scale: slot = std::make_unique<TimerManager>(kind, &TimerManager::VantorTimeTick, true); break;
            case eTM_Logic: slot = std::make_unique<TimerManager>(kind, &TimerManager::LogicTimeTick, true); break;
            // With no tick provider, GetTick falls back to the system ticker.
            default: slot = std::make_unique<TimerManager>(kind, nullptr, false); break;
        }
    }
    return *slot;
}

TimerManager::TimerManager(eTimerManager kind, TickProvider tick, bool scale)
    : Tick(std::move(tick)), timerType_(kind), enableScale(scale) {
    // Read once, so all levels start from the same instant.
    const uint64_t now = GetTick();
    for (int level = 0; level < 5; ++level) {
        TimerListWheel* smaller = level > 0 ? &timerWheels[size_t(level - 1)] : nullptr;
        TimerListWheel* bigger = level < 4 ? &timerWheels[size_t(level + 1)] : nullptr;
        // Each level's slot spans the whole level below: 1 ms, 256 ms, 65,536 ms and so on. Five
        // levels of 8 bits cover the 40-bit tick.
        timerWheels[size_t(level)].Init(uint64_t(1) << (8 * level), 8 * level, smaller, bigger, &chunks_,
                                        &index_.Cells(), now);
    }
}

TimerManager::~TimerManager() { ClearTimers(); }

void TimerManager::ClearTimers() {
    index_.Clear();  // first: pooling resets the timers the chains run through
    for (TimerListWheel& w : timerWheels) w.Clear();
}

void TimerManager::Update() { logicTick().Update(); }

void TimerManager::Execute() {
    // The array has a fixed size, so a handler may create a manager during the loop; one of a
    // later kind runs in this same round.
    for (auto& m : TimersS().instances)
        if (m) m->ExecuteOne();
}

void TimerManager::ExecuteOne() { timerWheels[0].Execute(GetTick(), timeScale); }

void TimerManager::Clear() {
    for (auto& m : TimersS().instances)
        if (m) m->ClearTimers();
    ClearUnusedTimers();
}

void TimerManager::ClearUnusedTimers() {
    TimerPool::Instance().Clear();
    TimerParamPool::Instance().Clear();
}

uint32_t TimerManager::GetSeqID() {
    uint32_t& s = TimersS().seqIDBase;
    ++s;
    // Skips 0, which marks a pooled timer. After 0xfffffe the next number is 1.
    if (s == 0 || s >= 0xffffffu) s = 1;
    return s;
}

void TimerManager::SetSeqIDBaseForTests(uint32_t value) { TimersS().seqIDBase = value; }

uint64_t TimerManager::VantorTimeTick() { return TickerPolicy::Ticker().GetTick(); }
uint64_t TimerManager::LogicTimeTick() { return logicTick().GetTick(); }

uint64_t TimerManager::GetTick() const { return Tick ? Tick() : TickerPolicy::SysTicker().GetTick(); }

void TimerManager::SetTimeScale(float speed) {
    if (!enableScale) return;
    timeScale = speed;
    if (timerType_ == eTM_Logic) logicTick().scale = speed;
}

// Only prepares the timer; it does not run until AddTimer files it. The due time counts from this
// call, not from AddTimer.
Timer* TimerManager::CreateTimer(int32_t delay, Timer::TimerHandler handler, bool loop,
                                 std::unique_ptr<TimerParams> parameters) {
    const uint32_t seq = GetSeqID();
    const uint64_t now = GetTick();
    Timer* t = TimerPool::Instance().Get();
    if (delay < 0) delay = 0;
    // With a period of 0 a repeating timer would land in the slot being run again and again, and
    // the pass would never end.
    if (loop && delay < 1) delay = 1;
    t->runTick = (now + uint64_t(delay)) & kTickMask;
    t->seqID = seq;
    t->parameters = std::move(parameters);
    t->delay = delay;
    t->handler = std::move(handler);
    t->loop = loop;
    t->timerID = MakeId(t->runTick, seq);
    t->owner = this;
    return t;
}

namespace {
int32_t DelayMs(double delay) {
    if (!(delay > 0)) return 0;  // negative and NaN
    if (delay >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(delay);  // toward zero
}
}  // namespace

Timer* TimerManager::CreateTimer(double delay, Timer::TimerHandler handler, std::unique_ptr<TimerParams> parameters) {
    return CreateTimer(DelayMs(delay), std::move(handler), false, std::move(parameters));
}

Timer* TimerManager::CreateLoopTimer(double delay, Timer::TimerHandler handler,
                                     std::unique_ptr<TimerParams> parameters) {
    return CreateTimer(DelayMs(delay), std::move(handler), true, std::move(parameters));
}

uint64_t TimerManager::AddTimer(Timer* timer) {
    if (timer->owner && timer->owner != this) timer->owner->Forget(*timer);  // indexed there
    timer->owner = this;  // the manager that holds it re-adds it and forgets it
    index_.Insert(timer);
    // Starts at the coarsest level, which passes the timer down to the level its run tick belongs
    // to.
    timerWheels[4].AddTimer(timer);
    return timer->timerID;
}

bool TimerManager::DeleteTimer(uint64_t id) {
    // 0 is never a timer's id, as sequence numbers start at 1; deleting it counts as done.
    if (id == 0) return true;
    Timer* t = index_.Find(id);
    if (!t) {
        // Splits the id into tick and sequence: 83886083 is 5 * 2^24 + 3, so tick 5 and sequence
        // 3.
        timerWheels[4].ReportMissing(id >> 24, uint32_t(id & 0xffffffu));
        return false;
    }
    if (t->running) {
        // Its entry has already left the slot, so there is nothing to count as cancelled.
        t->loop = false;  // pooled once its handler returns
        return true;
    }
    // Unlinked before cancelling, since Cancel leaves timerID in place and a later Find could
    // still match it.
    index_.Erase(t);
    const uint64_t runTick = t->runTick;
    t->Cancel();
    // May compact the slot and pool the timer, so t is not used after this.
    timerWheels[4].NoteCancelled(runTick);
    return true;
}

void TimerManager::ReAddTimer(Timer& timer) {
    // Still in the index under the same sequence number.
    const uint64_t period = timer.delay < 1 ? 1 : uint64_t(timer.delay);
    // Counts from the planned tick, not the present one, so the rhythm does not drift. A timer due
    // at 100 with period 10, in a pass reaching 135, runs at 100, 110, 120 and 130.
    timer.runTick = (timer.runTick + period) & kTickMask;
    // The id changes with the tick, so the previous one no longer finds the timer. The bucket
    // depends only on the low 24 bits and stays the same.
    timer.timerID = MakeId(timer.runTick, timer.seqID);
    timerWheels[4].AddTimer(&timer);
}

void TimerManager::Index::Insert(Timer* t) {
    Erase(t);  // added twice: indexed once
    // Keeps the table at most half full: 64 buckets double on the 33rd timer. At kMaxBuckets it
    // stops growing and the chains lengthen instead.
    if (used_ + 1 > buckets_.size() / 2 && buckets_.size() < kMaxBuckets) Grow();
    Link(t);
    ++used_;
}

Timer* TimerManager::Index::Find(uint64_t id) const {
    if (buckets_.empty()) return nullptr;
    for (Timer* t = buckets_[size_t(id & 0xffffffu) & mask_]; t != TimerChainEnd(); t = t->indexNext)
        if (t->timerID == id) return t;
    return nullptr;
}

void TimerManager::Index::Clear() {
    for (Timer*& head : buckets_) {
        for (Timer* t = head; t != TimerChainEnd();) {
            Timer* next = t->indexNext;
            // Null means not indexed, so every timer is unlinked, not just the bucket heads.
            t->indexNext = nullptr;
            t = next;
        }
        head = TimerChainEnd();
    }
    used_ = 0;
}

void TimerManager::Index::Grow() {
    std::vector<Timer*> old = std::move(buckets_);
    // Sizes stay powers of two, which lets mask_ pick a bucket with a single AND.
    buckets_.assign(old.empty() ? 64 : old.size() * 2, TimerChainEnd());
    mask_ = buckets_.size() - 1;
    // Renewed with each growth, as both the bucket storage and the mask have changed.
    view_ = TimerIndexCells{buckets_.data(), mask_};
    for (Timer* head : old)
        for (Timer* t = head; t != TimerChainEnd();) {
            // Saved first, because Link threads the timer into its new chain through the same
            // field.
            Timer* next = t->indexNext;
            Link(t);
            t = next;
        }
}

}  // namespace vantor::CoreFoundation
