/*
 * Turns timeline callbacks into event dispatches: each overridden hook of the clip or the action
 * hands its own agent to one shared static helper.
 */
#pragma once
#include <memory>

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "variables/UEventAgent.h"

namespace vantor::director {

// Dispatches one event agent per hook (each when set).
class DirectorEventClip : public DirectorClip {
    VANTOR_OBJECT(DirectorEventClip, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::UEventAgent> enter, stay, exit, reverseEnter, reverseExit;

    void OnEnter() override { Fire(enter); }
    // The time argument is dropped, so the agent is dispatched once per OnStay call without
    // learning how far the clip has run.
    void OnStay(float) override { Fire(stay); }
    void OnExit() override { Fire(exit); }
    void OnReverseEnter() override { Fire(reverseEnter); }
    void OnReverseExit() override { Fire(reverseExit); }

    // Public and static because DirectorEventAction, which is not a DirectorEventClip, calls it
    // too. The null test lets an item leave unused hooks unset.
    static void Fire(const std::shared_ptr<CoreFoundation::UEventAgent>& agent) {
        if (agent) agent->Dispatch();
    }
};

class DirectorEventAction : public DirectorAction {
    VANTOR_OBJECT(DirectorEventAction, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::UEventAgent> trigger, reverse;

    void OnTrigger() override { DirectorEventClip::Fire(trigger); }
    void OnReverse() override { DirectorEventClip::Fire(reverse); }
};

}  // namespace vantor::director
