#include "framework/timing/TimerManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "framework/timing/TickerBase.h"

namespace vantor::CoreFoundation {

namespace {
constexpr uint64_t kTickMask = (uint64_t(1) << 40) - 1;

struct TimerState {
    std::array<std::unique_ptr<TimerManager>, eTM_Count> instances;
    std::unique_ptr<LogicTick> logic;
    uint32_t seqIDBase = 0;

    // Waiting timers hold handlers (script functions, objects): let them go while all is alive.
    void Clear() { TimerManager::Clear(); }
    ~TimerState() {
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
            default: slot = std::make_unique<TimerManager>(kind, nullptr, false); break;
        }
    }
    return *slot;
}

TimerManager::TimerManager(eTimerManager kind, TickProvider tick, bool scale)
    : Tick(std::move(tick)), timerType_(kind), enableScale(scale) {
    const uint64_t now = GetTick();
    for (int level = 0; level < 5; ++level) {
        TimerListWheel* smaller = level > 0 ? &timerWheels[size_t(level - 1)] : nullptr;
        TimerListWheel* bigger = level < 4 ? &timerWheels[size_t(level + 1)] : nullptr;
        timerWheels[size_t(level)].Init(uint64_t(1) << (8 * level), 8 * level, smaller, bigger, now);
    }
}

TimerManager::~TimerManager() { ClearTimers(); }

void TimerManager::ClearTimers() {
    for (TimerListWheel& w : timerWheels) w.Clear();
    index_.Clear();
}

void TimerManager::Update() { logicTick().Update(); }

void TimerManager::Execute() {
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

Timer* TimerManager::CreateTimer(int32_t delay, Timer::TimerHandler handler, bool loop,
                                 std::unique_ptr<TimerParams> parameters) {
    const uint32_t seq = GetSeqID();
    index_.Prefetch(seq);  // the add that follows writes there
    const uint64_t now = GetTick();
    Timer* t = TimerPool::Instance().Get();
    if (delay < 0) delay = 0;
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
    timer->owner = this;  // the manager that holds it re-adds it and forgets it
    index_.Insert(timer);
    timerWheels[4].AddTimer(timer);
    return timer->timerID;
}

bool TimerManager::DeleteTimer(uint64_t id) {
    if (id == 0) return true;
    Timer* t = index_.Find(id);
    if (!t) {
        timerWheels[4].ReportMissing(id >> 24, uint32_t(id & 0xffffffu));
        return false;
    }
    if (t->running) {
        t->loop = false;  // pooled once its handler returns
        return true;
    }
    index_.Erase(t);
    const uint64_t runTick = t->runTick;
    t->Cancel();
    timerWheels[4].NoteCancelled(runTick);
    return true;
}

void TimerManager::ReAddTimer(Timer& timer) {
    // Still in the index under the same sequence number.
    const uint64_t period = timer.delay < 1 ? 1 : uint64_t(timer.delay);
    timer.runTick = (timer.runTick + period) & kTickMask;
    timer.timerID = MakeId(timer.runTick, timer.seqID);
    timerWheels[4].AddTimer(&timer);
}

void TimerManager::Index::Insert(Timer* t) {
    if ((used_ + 1) * 2 > cells_.size()) Grow();
    const size_t mask = cells_.size() - 1;
    size_t i = Home(t->seqID);
    while (cells_[i].timer) i = (i + 1) & mask;
    cells_[i] = Cell{t->seqID, t};
    ++used_;
}

Timer* TimerManager::Index::Find(uint64_t id) const {
    if (cells_.empty()) return nullptr;
    const uint32_t seq = uint32_t(id & 0xffffffu);
    const size_t mask = cells_.size() - 1;
    for (size_t i = Home(seq); cells_[i].timer; i = (i + 1) & mask)
        if (cells_[i].seq == seq && cells_[i].timer->timerID == id) return cells_[i].timer;
    return nullptr;
}

void TimerManager::Index::Erase(const Timer* t) {
    if (cells_.empty()) return;
    const size_t mask = cells_.size() - 1;
    size_t i = Home(t->seqID);
    while (cells_[i].timer != t) {
        if (!cells_[i].timer) return;  // not here (cleared meanwhile)
        i = (i + 1) & mask;
    }
    // Backward shift: pull later cells of the run into the gap when their home allows it.
    for (size_t j = (i + 1) & mask; cells_[j].timer; j = (j + 1) & mask) {
        const size_t home = Home(cells_[j].seq);
        // Movable when home is not cyclically within (i, j].
        if (((j - home) & mask) >= ((j - i) & mask)) {
            cells_[i] = cells_[j];
            i = j;
        }
    }
    cells_[i] = Cell{0, nullptr};
    --used_;
}

void TimerManager::Index::Clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{0, nullptr});
    used_ = 0;
}

void TimerManager::Index::Grow() {
    std::vector<Cell> old = std::move(cells_);
    const size_t size = old.empty() ? 64 : old.size() * 2;
    cells_.assign(size, Cell{0, nullptr});
    shift_ = 64 - __builtin_ctzll(size);
    used_ = 0;
    for (const Cell& c : old)
        if (c.timer) Insert(c.timer);
}

}  // namespace vantor::CoreFoundation
