/*
 * Passes the node's start, enable, disable and destroy events on to the linked world object, and
 * on destroy cuts the link and frees the object if it was waiting for that.
 */
#include "world/BaseObjectBehaviour.h"

#include "world/BaseObject.h"

namespace vantor::GameWorld {

void BaseObjectBehaviour::SetBaseObject(BaseObject* obj) { baseObjectRef = obj; }

void BaseObjectBehaviour::Start() {
    if (BaseObject* o = baseObjectRef.get()) o->OnObjectStart();
}
void BaseObjectBehaviour::OnEnable() {
    if (BaseObject* o = baseObjectRef.get()) o->OnObjectEnable();
}
void BaseObjectBehaviour::OnDisable() {
    if (BaseObject* o = baseObjectRef.get()) o->OnObjectDisable();
}
void BaseObjectBehaviour::OnDestroy() {
    BaseObject* o = baseObjectRef.get();
    // Cleared before the script runs, so an event that arrives during or after OnObjectDestroy
    // finds no object.
    baseObjectRef = nullptr;
    if (!o) return;
    o->OnObjectDestroy();
    // Freeing comes last because the script call above still uses the object.
    if (freeWhenDestroyed) BaseObject::FreeDestroyed(o);
}

void BaseObjectBehaviour::Bind(engine::ClassBuilder<BaseObjectBehaviour>& b) {
    b.Method("SetBaseObject", &BaseObjectBehaviour::SetBaseObject);
}

VANTOR_DEFINE_TYPE(BaseObjectBehaviour, "GameWorld::BaseObjectBehaviour")

}  // namespace vantor::GameWorld
