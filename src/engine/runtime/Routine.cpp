/*
 * Runs coroutines across frames. Start puts a routine in a slot and takes its first step at once;
 * after that ResumeFrame and ResumeEndOfFrame each walk order_, ask Due about the live routines
 * and step those that may go on. A step ends with the slot freed, or with the frame, pass and wake
 * time recorded that Due compares later. Routine code may call back into the scheduler during a
 * step, so a record marked running is only flagged to stop and is freed once control returns here.
 */
#include "engine/runtime/Routine.h"

#include <string>

#include "engine/core/Object.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {

// Drives the innermost routine first; true means something in the chain is suspended. If A awaits
// B, A's resume sets child_ and the loop runs B's first step at once. When B later ends, the inner
// Step returns false, A resumes in the same call and its await_resume clears child_.
bool Routine::Step(Handle h) {
    RoutinePromise& p = h.promise();
    for (;;) {
        if (p.child_ && Step(Handle::from_promise(*p.child_))) return true;
        // No child, or the child has ended: this routine goes on (and sees the child's exception).
        h.resume();
        if (h.done()) return false;
        if (!p.child_) return true;
        // It has just started a nested routine: run that one's first step now.
    }
}

bool Routine::MoveNext() {
    if (done()) return false;
    if (Step(h_)) return true;
    if (auto e = std::exchange(h_.promise().exception_, nullptr)) std::rethrow_exception(e);
    return false;
}

const YieldInstruction& Routine::Current() const {
    static const YieldInstruction kNone;
    if (!h_) return kNone;
    const RoutinePromise* p = &h_.promise();
    while (p->child_) p = p->child_;
    return p->current_;
}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

namespace {

// The main scheduler; its routines (coroutine frames holding script references and object
// handles) end in Clear, while the script state and the scene are still there.
struct MainRoutines {
    RoutineScheduler scheduler;
    void Clear() { scheduler.StopEverything(); }
};

StateSlot<MainRoutines> mainRoutines;

}  // namespace

VANTOR_STATE(kRoutineState, "Routines", mainRoutines);

RoutineScheduler& RoutineScheduler::Main() { return mainRoutines.Get("Routines").scheduler; }
RoutineScheduler* RoutineScheduler::TryMain() {
    MainRoutines* m = mainRoutines.TryGet();
    return m ? &m->scheduler : nullptr;
}

// Freeing a slot raises its generation, so a handle {3, 1} no longer matches once slot 3 has been
// freed, even if a new routine sits there.
RoutineScheduler::Record* RoutineScheduler::Find(RoutineHandle h) const {
    if (!h || h.slot >= records_.size()) return nullptr;
    Record* r = records_[h.slot].get();
    return r->used && r->generation == h.generation ? r : nullptr;
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
    Record* r = Find(h);
    return r && !r->stopRequested;
}

RoutineHandle RoutineScheduler::Start(Routine routine, const Object* owner, ForeignValueHandler onForeign) {
    if (!routine || routine.done()) throw ArgumentError("StartCoroutine needs a routine that has not ended");
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(records_.size());
        records_.push_back(std::make_unique<Record>());
    }
    Record& r = *records_[slot];
    r.routine = std::move(routine);
    r.owner = owner;
    r.ownerRef = ObjectRef(owner);
    r.onForeign = std::move(onForeign);
    r.used = true;
    r.stopRequested = false;
    RoutineHandle h{slot, r.generation};
    // Routines that end inside Start leave stale entries between passes; with one record, the list
    // is compacted at 2 * 1 + 8 = 10 entries.
    if ((pass_ & 1) && order_.size() >= 2 * records_.size() + 8) Compact();  // never inside a pass
    order_.push_back({slot, r.generation});
    Step(slot);
    return h;
}

void RoutineScheduler::Stop(RoutineHandle h) {
    Record* r = Find(h);
    if (!r) return;
    // A frame that is executing must not be destroyed, so Step or Pass frees it when control
    // returns.
    if (r->running) r->stopRequested = true;
    else Free(h.slot);
}

void RoutineScheduler::StopAll(const Object* owner) {
    if (!owner) return;
    // By index, with the size read anew: Free can run destructors that start routines and grow
    // records_.
    for (uint32_t i = 0; i < records_.size(); ++i) {
        Record& r = *records_[i];
        if (!r.used || r.owner != owner) continue;
        if (r.running) r.stopRequested = true;
        else Free(i);
    }
}

void RoutineScheduler::StopEverything() {
    for (uint32_t i = 0; i < records_.size(); ++i) {
        Record& r = *records_[i];
        if (!r.used) continue;
        if (r.running) r.stopRequested = true;
        else Free(i);
    }
}

void RoutineScheduler::Free(uint32_t slot) {
    Record& r = *records_[slot];
    // Destroy the frame after the slot is released: its locals' destructors may call back in.
    Routine dead = std::move(r.routine);
    ForeignValueHandler handler = std::move(r.onForeign);
    r.used = false;
    r.running = false;
    r.stopRequested = false;
    r.owner = nullptr;
    r.ownerRef = ObjectRef();
    // Invalidates handles and order_ entries for the old routine; on wrapping it skips 0, the null
    // handle.
    if (++r.generation == 0) r.generation = 1;
    free_.push_back(slot);
}

void RoutineScheduler::LogFailure(const Record& r, const char* what) const {
    std::string where;
    if (Object* o = r.ownerRef.get()) where = "in a routine of '" + o->name() + "'";
    Console::Exception(what, where);
}

// Loops only while the handler answers ResumeNow. records_ owns each record by pointer, so r stays
// valid when the routine starts others and the vector grows.
void RoutineScheduler::Step(uint32_t slot) {
    for (;;) {
        Record* r = records_[slot].get();
        r->running = true;
        bool yielded = false;
        try {
            yielded = r->routine.MoveNext();
        } catch (const std::exception& e) {
            LogFailure(*r, e.what());
        } catch (...) {
            LogFailure(*r, "unknown exception");
        }
        r->running = false;
        if (!yielded || r->stopRequested) {
            Free(slot);
            return;
        }
        const YieldInstruction& y = r->routine.Current();
        // Without a handler a foreign value waits one frame, like nil.
        if (y.IsForeign() && r->onForeign) {
            ForeignAction action;
            r->running = true;
            try {
                action = r->onForeign(y.value);
            } catch (const std::exception& e) {
                LogFailure(*r, e.what());
                action = ForeignAction::Stop;
            }
            r->running = false;
            if (action == ForeignAction::Stop || r->stopRequested) {
                Free(slot);
                return;
            }
            if (action == ForeignAction::ResumeNow) continue;
        }
        r->yieldFrame = Time::frameCount();
        r->stamp = pass_;
        if (y.kind == YieldKind::Seconds) r->wakeAt = Time::timeAsDouble() + y.seconds;
        else if (y.kind == YieldKind::SecondsRealtime) r->wakeAt = Time::realtimeSinceStartupAsDouble() + y.seconds;
        return;
    }
}

bool RoutineScheduler::Due(Record& r, bool endOfFrame) const {
    if (r.stamp == pass_) return false;  // yielded during this very pass
    const YieldInstruction& y = r.routine.Current();
    // Tested before the frame number, so a routine that asks for it in ResumeFrame goes on at the
    // end of that same frame. Other waits need a later frame.
    if (y.kind == YieldKind::EndOfFrame) return endOfFrame;
    if (endOfFrame || Time::frameCount() <= r.yieldFrame) return false;
    switch (y.kind) {
        case YieldKind::Next:
        case YieldKind::Foreign: return true;
        case YieldKind::Seconds: return Time::timeAsDouble() >= r.wakeAt;
        case YieldKind::SecondsRealtime: return Time::realtimeSinceStartupAsDouble() >= r.wakeAt;
        case YieldKind::Operation: return y.operation->isDone();
        case YieldKind::Custom: return !y.KeepWaiting();
        case YieldKind::EndOfFrame: break;
    }
    return false;
}

void RoutineScheduler::Pass(bool endOfFrame) {
    ++pass_;
    // Routines started during the pass are appended, stamped with this pass, and not due in it.
    for (size_t k = 0, n = order_.size(); k < n; ++k) {
        const uint32_t i = order_[k].slot;
        Record* r = records_[i].get();
        // A reused slot has its own later entry in order_; the generation test keeps the new
        // routine from being stepped through the old one's.
        if (!r->used || r->generation != order_[k].generation || r->running || r->stopRequested) continue;
        if (r->owner && !r->ownerRef) {
            Free(i);
            continue;
        }
        bool due = false;
        // A custom wait's keepWaiting may stop its own routine; the flag keeps Stop from freeing
        // the frame during the call.
        r->running = true;
        try {
            due = Due(*r, endOfFrame);
        } catch (const std::exception& e) {
            r->running = false;
            LogFailure(*r, e.what());
            Free(i);
            continue;
        }
        r->running = false;
        if (r->stopRequested) Free(i);
        else if (due) Step(i);
    }
    ++pass_;
    Compact();
}

// Free leaves order_ alone so that a pass can index it; the stale entries go here, and the rest
// keep start order.
void RoutineScheduler::Compact() {
    std::erase_if(order_, [this](const Started& e) {
        const Record& r = *records_[e.slot];
        return !r.used || r.generation != e.generation;
    });
}

void RoutineScheduler::ResumeFrame() { Pass(false); }
void RoutineScheduler::ResumeEndOfFrame() { Pass(true); }

}  // namespace vantor::engine
