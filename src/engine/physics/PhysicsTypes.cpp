#include "engine/physics/PhysicsTypes.h"

#include "engine/physics/Collider.h"

namespace vantor::engine {

void RegisterPhysicsTypes() {
    Collider::StaticType();
    BoxCollider::StaticType();
    SphereCollider::StaticType();
    CapsuleCollider::StaticType();
    MeshCollider::StaticType();
}

}  // namespace vantor::engine
