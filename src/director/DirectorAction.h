#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "director/DirectorGraph.h"

namespace vantor::director {

// An instantaneous item: triggered when the time reaches its firetime, reversed when the time
// moves back past it.
class DirectorAction : public DirectorGraph {
    VANTOR_OBJECT(DirectorAction, DirectorGraph)
public:
    enum class DisablePoint : int32_t { None = -1, Trigger = 0, Reverse = 4 };

    DisablePoint deactive = DisablePoint::None;
    bool hasTouched = false;
    bool disabled = false;
    EventType lastEventType = EventType::ReverseExit;
    std::function<void()> onTriggerCallback, onReverseCallback;

    bool Triggered() const { return lastEventType == EventType::Enter; }
    bool IsInitialized() const override;

    virtual void OnTrigger() {}
    virtual void OnReverse() {}
    virtual void OnCaching() {}
    virtual void OnRestoring() {}
    virtual void DoTrigger();
    virtual void DoReverse();

    void OnInitialize() override;
    void OnStop() override;
    void OnTick(float playbackTime) override;
    void PushEvent(float eventTime) override;
    using DirectorGraph::PushEvent;

protected:
    void CollectEvent(float t);
};

// Runs the items directly under its node together, in order, when it triggers (in reverse order
// when it reverses). Those items are not ticked by a track; they run only through the batch.
class DirectorBatchAction : public DirectorAction {
    VANTOR_OBJECT(DirectorBatchAction, DirectorAction)
public:
    std::vector<engine::Ref<DirectorGraph>> childrenCache;

    std::vector<engine::Ref<DirectorGraph>> Children();

    void OnInitialize() override;
    void OnTrigger() override;
    void OnReverse() override;
    void OnPlay() override;
    void OnStop() override;
    void OnShutdown() override;
    void OnRefresh() override;
    void OnConditionChanged(bool activated) override;
    void OnOptimize() override;

private:
    template <class F>
    void ForEachChild(F&& f);
};

// Asks the effect controller to detach the playing effect from its bind node.
class DirectorDetachBindNode : public DirectorAction {
    VANTOR_OBJECT(DirectorDetachBindNode, DirectorAction)
public:
    void OnTrigger() override;
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::DirectorAction::DisablePoint, "DirectorAction.DisablePoint",
                 {{"None", vantor::director::DirectorAction::DisablePoint::None},
                  {"Trigger", vantor::director::DirectorAction::DisablePoint::Trigger},
                  {"Reverse", vantor::director::DirectorAction::DisablePoint::Reverse}})
