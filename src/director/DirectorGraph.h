#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "director/DirectorObject.h"

namespace vantor::director {

class DirectorGraph;

// One queued event of a tick. The callbacks point into the graph that queued it (bound once per
// initialisation); `owner` is checked before they are called, so a graph destroyed meanwhile is
// skipped.
struct GraphEventData {
    int32_t instanceId = 0;
    bool forward = true;
    float eventTime = 0;
    uint32_t priority = 0;
    int32_t eventId = 0;
    float firetime = 0;
    const std::function<void()>* callback1 = nullptr;
    const std::function<void(float)>* callback2 = nullptr;
    engine::Ref<DirectorGraph> owner;
};

// A timed item under a track: a clip with a duration or an instantaneous action.
class DirectorGraph : public DirectorObject {
    VANTOR_OBJECT(DirectorGraph, DirectorObject)
public:
    enum class EventType : int32_t { Enter = 0, ReverseEnter = 1, Stay = 2, Exit = 3, ReverseExit = 4 };

    // Authored.
    float firetime = 0;
    std::vector<engine::Ref<DirectorGraph>> dependents;
    // Run time.
    int32_t instanceId = 0;
    uint32_t backwardPriority = 0;

    float Firetime() const { return firetime; }
    void SetFiretime(float t) { firetime = t < 0 ? 0 : t; }
    const std::vector<engine::Ref<DirectorGraph>>& DependentGraphs() const { return dependents; }
    uint32_t BackwardPriority() { return optimized ? backwardPriority : GetBackwardPriority(); }

    // Processes `eventTime` as a tick would, for a master item that entered at that time.
    virtual void PushEvent(float eventTime) = 0;
    virtual uint32_t GetBackwardPriority();

    void Tick(float playbackTime) override;
    void OnInitialize() override;
    void OnOptimize() override;
    uint32_t GetPriority() override;

    // Queues one event in the player's queue; an Enter also queues the dependents that sort at or
    // after this item and have no Enter at that time yet.
    void PushEvent(float eventTime, const std::function<void()>& callback, EventType type, bool forward);
    void PushEvent(float eventTime, const std::function<void(float)>& callback, EventType type, bool forward);

protected:
    uint32_t Key(EventType type, bool forward) {
        return (forward ? Priority() : BackwardPriority()) | uint32_t(4 - int32_t(type));
    }
    void QueueDependents(float eventTime);
    // Deactivates the own node when `state` is the item's disable point.
    void DisableCheck(int32_t state, int32_t disablePoint, bool& disabled);
    // Re-activates the node the item deactivated.
    void UndoDisable(bool& disabled);
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::DirectorGraph::EventType, "DirectorGraph.EventType",
                 {{"Enter", vantor::director::DirectorGraph::EventType::Enter},
                  {"ReverseEnter", vantor::director::DirectorGraph::EventType::ReverseEnter},
                  {"Stay", vantor::director::DirectorGraph::EventType::Stay},
                  {"Exit", vantor::director::DirectorGraph::EventType::Exit},
                  {"ReverseExit", vantor::director::DirectorGraph::EventType::ReverseExit}})
