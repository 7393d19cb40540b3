#pragma once
#include <cstdint>
#include <string>

#include "director/DirectorAction.h"
#include "director/DirectorTrack.h"
#include "engine/animation/Animator.h"
#include "engine/core/Ref.h"

namespace vantor::director {

// Drives the state-machine animator of the actor group's target by the player's time. A bake
// records the animator over the timeline (each step ticking the group's state-machine tracks and
// dispatching their events) and leaves it playing the recording back; from then on each tick shows
// the recorded frame at the player's time, also in an optimised timeline. An unbaked track in an
// optimised timeline leaves the animator to run on its own. The record of baked animators is
// process-wide; a stop of any such track clears it (and ends the animators' playback).
class StatixTrack : public DirectorTrack {
    VANTOR_OBJECT(StatixTrack, DirectorTrack)
public:
    int32_t rateCount = 30;  // steps per second

    engine::Animator* Animator();
    static bool IsBaking();
    static bool IsBaked(const engine::Animator* animator);
    static int BakedCount();
    // The frames a bake of `duration` seconds at `rate` steps records: floor(duration * rate + 2),
    // 0 when that gives none, at most the animator's frame limit.
    static int FrameCount(float duration, int rate);

    void OnTick(float playbackTime) override;
    void OnStop() override;
    void OnBake() override;

private:
    bool Scrubs(engine::Animator* a) const;
};

// An action on the target's state-machine animator (cached once optimised).
class StatixEvent : public DirectorAction {
    VANTOR_OBJECT(StatixEvent, DirectorAction)
public:
    engine::Ref<engine::Animator> animatorCache;

    engine::Animator* Animator();
    void OnOptimize() override;
};

// Sets one animator parameter when triggered and puts the animator back into the base-layer state
// it was in (`stateNameHash`) when reversed or stopped. Each animator keeps a stack of the actions
// that set it and have not been undone: an action is on it at most once and leaves it when it is
// reversed or stopped; a destroyed animator's stack is dropped.
class StatixParameter : public StatixEvent {
    VANTOR_OBJECT(StatixParameter, StatixEvent)
public:
    std::string paramName;
    int32_t stateNameHash = 0;

    // Orders parameter actions: 0 for the same one; equal fire times (to 1e-4) by priority
    // descending, else fire time ascending.
    static int ChangeStateSort(StatixParameter* a, StatixParameter* b);
    // Actions on the animator's stack; -1 when it has none.
    static int StackDepth(const engine::Animator* animator);
    static int StackCount();

    void OnInitialize() override;
    void OnCaching() override;
    void OnRestoring() override;
    void OnStop() override;
    void OnShutdown() override;

protected:
    virtual void Apply(engine::Animator& a) = 0;

private:
    void Leave(engine::Animator* a);
};

class SetStatixBoolean : public StatixParameter {
    VANTOR_OBJECT(SetStatixBoolean, StatixParameter)
public:
    bool boolValue = false;

protected:
    void Apply(engine::Animator& a) override { a.SetBool(paramName, boolValue); }
};

class SetStatixFloat : public StatixParameter {
    VANTOR_OBJECT(SetStatixFloat, StatixParameter)
public:
    float floatValue = 0;

protected:
    void Apply(engine::Animator& a) override { a.SetFloat(paramName, floatValue); }
};

class SetStatixInteger : public StatixParameter {
    VANTOR_OBJECT(SetStatixInteger, StatixParameter)
public:
    int32_t intValue = 0;

protected:
    void Apply(engine::Animator& a) override { a.SetInteger(paramName, intValue); }
};

}  // namespace vantor::director
