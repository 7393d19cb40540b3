#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/timing/LogicTick.h"
#include "framework/timing/TimerListWheel.h"

namespace vantor::CoreFoundation {

enum eTimerManager : int32_t { eTM_Default = 0, eTM_Scale = 1, eTM_Logic = 2, eTM_Count = 3 };

// Millisecond timers on a five-level timing wheel, one manager per clock: the OS tick (Default),
// engine game time (Scale) and the logic clock (Logic), made per runtime on first use (the
// sequence starts again with each runtime). Main thread only.
//
// A timer id is (runTick & 2^40-1) << 24 | seqID. Within a pass timers fire in ascending run tick;
// a repeating timer is re-added from its due tick, so a long frame fires it once per period.
class TimerManager {
public:
    using TickProvider = std::function<uint64_t()>;

    static TimerManager& Get(eTimerManager kind);
    static void Update();  // advances the logic clock by one frame
    static void Execute();  // runs the due timers of every manager: Default, Scale, Logic
    static void Clear();  // pools every waiting timer uncalled, then drops the pools
    static void ClearUnusedTimers();
    static uint32_t GetSeqID();
    static uint64_t VantorTimeTick();
    static uint64_t LogicTimeTick();
    static LogicTick& logicTick();
    static void SetSeqIDBaseForTests(uint32_t value);

    uint64_t GetTick() const;
    float GetTimeScale() const { return timeScale; }
    void SetTimeScale(float speed);
    eTimerManager timerType() const { return timerType_; }

    // A ready timer, not yet added. A negative delay counts as 0; a repeating period below 1 ms
    // is raised to 1 ms (a period of 0 would run the same slot forever).
    Timer* CreateTimer(int32_t delay, Timer::TimerHandler handler, bool loop,
                       std::unique_ptr<TimerParams> parameters = {});
    Timer* CreateTimer(double delay, Timer::TimerHandler handler, std::unique_ptr<TimerParams> parameters = {});
    Timer* CreateLoopTimer(double delay, Timer::TimerHandler handler, std::unique_ptr<TimerParams> parameters = {});
    uint64_t AddTimer(Timer* timer);
    // Stops a waiting timer at once (a running one stops repeating); false, and an error logged,
    // for an id no waiting timer holds.
    bool DeleteTimer(uint64_t id);
    void ReAddTimer(Timer& timer);
    // A timer done with (fired for the last time): its id no longer finds it.
    void Forget(Timer& timer) { index_.Erase(&timer); }

    // Pools every timer waiting in this manager, uncalled.
    void ClearTimers();
    // Runs this manager's level 0 up to its clock.
    void ExecuteOne();
    const TimerListWheel& wheel(int level) const { return timerWheels[size_t(level)]; }

    TimerManager(eTimerManager kind, TickProvider tick, bool enableScale);
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;
    ~TimerManager();

private:
    // Waiting timers by sequence number, so a delete finds its timer without searching a slot
    // (a coarse slot may hold thousands). Buckets are the sequence number's low bits: timers made
    // one after another fill neighbouring buckets, so an add writes where the last one did. Each
    // bucket chains through its timers; a bucket rarely holds more than one, and a pass asks for
    // the buckets of the timers it is about to run, so a timer leaves without a miss. Equal
    // sequence numbers (after the sequence wraps) may share a bucket; the full id tells them apart.
    class Index {
    public:
        void Insert(Timer* t);
        Timer* Find(uint64_t id) const;
        void Erase(Timer* t) {
            if (!t->indexNext) return;  // not indexed (cleared meanwhile)
            Timer** link = &buckets_[t->seqID & mask_];
            while (*link != t) {
                if (*link == TimerChainEnd()) return;
                link = &(*link)->indexNext;
            }
            *link = t->indexNext;
            t->indexNext = nullptr;
            --used_;
        }
        // Unlinks every timer (a running one may still leave later) and empties the buckets.
        void Clear();
        const TimerIndexCells& Cells() const { return view_; }

    private:
        void Link(Timer* t) {
            Timer*& head = buckets_[t->seqID & mask_];
            t->indexNext = head;
            head = t;
        }
        void Grow();
        static constexpr size_t kMaxBuckets = size_t(1) << 24;  // one per sequence number
        std::vector<Timer*> buckets_;
        TimerIndexCells view_;
        size_t used_ = 0;
        size_t mask_ = 0;
    };

    static uint64_t MakeId(uint64_t runTick, uint32_t seq) { return (runTick << 24) | (seq & 0xffffffu); }

    float timeScale = 1.0f;
    TimerChunkPool chunks_;
    std::array<TimerListWheel, 5> timerWheels;
    Index index_;
    TickProvider Tick;
    eTimerManager timerType_;
    bool enableScale;
};

}  // namespace vantor::CoreFoundation
