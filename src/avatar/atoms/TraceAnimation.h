#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Transform.h"
#include "framework/timing/Atom.h"
#include "world/BaseObject.h"

namespace vantor::avatar {

// Moves world objects in straight lines within a fixed time, onto another object's node (which
// may move) or onto a fixed point. Each step covers dt / (time left after the step) of what remains,
// so the object arrives one step early and follows a moving target; the last step puts it exactly
// on the target and calls back once. One atom for the process, stepped on the game clock.
class TraceAnimation final : public CoreFoundation::Atom {
public:
    using Callback = std::function<void()>;

    // The animator, registered with the atom registry on first use.
    static TraceAnimation& Instance();

    // Body point None (or one the object has no node for) aims at the object's own node.
    void CreateTraceLine(GameWorld::BaseObject* bobj, GameWorld::BaseObject* tobj, BodyPoint bp, float time,
                         Callback callback);
    void CreateTraceLinePos(GameWorld::BaseObject* bobj, engine::Vector3 tpos, float time, Callback callback);

    void Update() override;
    size_t Count() const { return actions_.size(); }

private:
    struct Action {
        float lifeTime = 0, curTime = 0, remainTime = 0;
        Callback callback;
        engine::Ref<GameWorld::BaseObject> baseObject;
        engine::Ref<engine::Transform> baseTransform;
        engine::Ref<engine::Transform> traceTransform;  // null: a move onto `target`
        bool traced = false;  // moves onto traceTransform (while it lives)
        engine::Vector3 target;  // the point, or the traced node's last position
    };
    void Add(Action a);
    // False when the action is over (completed, or its object is gone); `done` then holds the
    // callback to run.
    static bool Step(Action& a, float dt, Callback& done);

    std::vector<Action> actions_;
    float curTime_ = 0;
};

}  // namespace vantor::avatar
