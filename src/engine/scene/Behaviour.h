#pragma once
#include "engine/runtime/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace vantor::engine {

// A component that can be enabled and disabled and takes part in the frame (Start, Update, ...).
class Behaviour : public Component {
    VANTOR_OBJECT(Behaviour, Component)
public:
    Behaviour() = default;
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // Enabled and on a node that is active in the hierarchy.
    bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

    // Routines owned by this behaviour, on the main scheduler. The first step runs inside the call.
    // They end when the node is deactivated or destroyed (disabling the behaviour alone keeps them).
    // InvalidOperationError when the node is inactive in the hierarchy.
    RoutineHandle StartCoroutine(Routine r, ForeignValueHandler onForeign = {});
    void StopCoroutine(RoutineHandle h);
    void StopAllCoroutines();

protected:
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}

private:
    friend class Lifecycle;
    bool enabled_ = true;
    bool started_ = false;
    int32_t listIndex_ = -1;  // slot in the list of enabled behaviours, -1 when not listed
};

}  // namespace vantor::engine
