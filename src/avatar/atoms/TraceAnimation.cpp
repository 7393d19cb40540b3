/*
 * Steps a list of timed moves from the game clock. The two create calls check their objects, fill
 * an Action and append it through Add. Update then takes the time since its last run and lets Step
 * advance one action after another. A finished action leaves the list before its callback runs.
 */
#include "avatar/atoms/TraceAnimation.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using GameWorld::BaseObject;

namespace {
struct TraceState {
    std::shared_ptr<TraceAnimation> instance;
    // Actions hold callbacks (script functions).
    void Clear() { instance.reset(); }
};
engine::StateSlot<TraceState> traceState;
}  // namespace

VANTOR_STATE(kTraceAnimationState, "TraceAnimation", traceState);

TraceAnimation& TraceAnimation::Instance() {
    auto& slot = traceState.Get("TraceAnimation").instance;
    if (!slot) {
        slot = std::make_shared<TraceAnimation>();
        CoreFoundation::AtomManager::Add(slot);
    }
    return *slot;
}

void TraceAnimation::Add(Action a) {
    a.remainTime = a.lifeTime;
    actions_.push_back(std::move(a));
}

void TraceAnimation::CreateTraceLine(BaseObject* bobj, BaseObject* tobj, BodyPoint bp, float time, Callback callback) {
    if (!bobj || !tobj) throw ArgumentError("TraceAnimation.CreateTraceLine: an object is missing");
    Action a;
    a.lifeTime = time;
    a.callback = std::move(callback);
    a.baseObject = bobj;
    a.baseTransform = bobj->GetTransform();
    engine::Transform* t = bp == BodyPoint::None ? nullptr : tobj->GetMountPoint(int(bp));
    if (!t) t = tobj->GetTransform();
    a.traceTransform = t;
    a.traced = true;
    // Read here as well as in Step, so a node destroyed before the first step still leaves a
    // destination.
    if (t) a.target = t->position();
    Add(std::move(a));
}

void TraceAnimation::CreateTraceLinePos(BaseObject* bobj, engine::Vector3 tpos, float time, Callback callback) {
    if (!bobj) throw ArgumentError("TraceAnimation.CreateTraceLinePos: the object is missing");
    Action a;
    a.lifeTime = time;
    a.callback = std::move(callback);
    a.baseObject = bobj;
    a.baseTransform = bobj->GetTransform();
    a.target = tpos;
    Add(std::move(a));
}

bool TraceAnimation::Step(Action& a, float dt, Callback& done) {
    BaseObject* obj = a.baseObject.get();
    engine::Transform* base = a.baseTransform.get();
    // A moved object that is gone leaves without a callback.
    if (!obj || !base) return false;
    // A traced node that is gone: the move ends on its last position.
    if (a.traced) {
        if (engine::Transform* t = a.traceTransform.get()) a.target = t->position();
        else a.traced = false;
    }
    // The clamp makes the time left end at exactly 0, so a lifeTime of 0 completes on the first
    // step.
    a.curTime = std::min(a.curTime + dt, a.lifeTime);
    a.remainTime = a.lifeTime - a.curTime;
    if (a.remainTime <= 0) {
        obj->SetPosition(a.target);
        done = std::move(a.callback);
        return false;
    }
    const engine::Vector3 from = base->position();
    const engine::Vector3 d = a.target - from;
    const float len = d.magnitude();
    // On the target already, there is no direction to compute, so position and facing stay as they
    // are.
    if (len > 0) {
        const engine::Vector3 dir = d / len;
        // With lifeTime 1, dt 0.25 and 12 units to go, the factors are 1/3, 1/2 and 1, which gives
        // three steps of 4 units; the fourth step finds no time left and completes.
        const float f = std::min(dt / a.remainTime, 1.0f);
        obj->SetPosition(from + dir * (len * f));
        obj->SetDirection(dir);
    }
    return true;
}

void TraceAnimation::Update() {
    Atom::Update();
    const float now = engine::Time::time();
    // Zero means no earlier time is known, so the first run only records the clock.
    if (curTime_ != 0) {
        const float dt = now - curTime_;
        // By index: a callback may append (stepped in this same pass) and the vector may grow.
        for (size_t i = 0; i < actions_.size();) {
            Callback done;
            if (Step(actions_[i], dt, done)) {
                ++i;
                continue;
            }
            // Erased before the callback runs, so the callback may add actions freely; the next
            // action slides into index i, which therefore does not advance.
            actions_.erase(actions_.begin() + std::ptrdiff_t(i));
            if (done) {
                try {
                    done();
                } catch (const std::exception& e) {
                    CoreFoundation::Log::Error(std::string("TraceAnimation: ") + e.what());
                }
            }
        }
    }
    curTime_ = now;
}

}  // namespace vantor::avatar
