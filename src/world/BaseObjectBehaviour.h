#pragma once
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

namespace vantor::GameWorld {

class BaseObject;

// On every object node: forwards the node's start, enable, disable and destroy to the object's
// script table. Calls before the link is set, or after the destroy call, do nothing.
class BaseObjectBehaviour : public engine::Behaviour {
    VANTOR_OBJECT(BaseObjectBehaviour, engine::Behaviour)
public:
    engine::Ref<BaseObject> baseObjectRef;
    bool freeWhenDestroyed = false;  // the object was destroyed and waits for its node to go
    void SetBaseObject(BaseObject* obj);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace vantor::GameWorld
