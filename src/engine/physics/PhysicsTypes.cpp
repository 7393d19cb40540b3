/*
 * Registers Collider and its box, sphere, capsule and mesh kinds in a single call.
 */
#include "engine/physics/PhysicsTypes.h"

#include "engine/core/TypeRegistry.h"

#include "engine/physics/Collider.h"

namespace vantor::engine {

void AddPhysicsTypes(TypeRegistration& r) {
    r.AddAll<Collider, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider>();
}

}  // namespace vantor::engine
