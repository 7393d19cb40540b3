/*
 * Defines the type's registration and binds no fields of its own.
 */
#include "engine/navmesh/NavMeshAgent.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

void NavMeshAgent::Bind(ClassBuilder<NavMeshAgent>&) {}
VANTOR_DEFINE_TYPE(NavMeshAgent, "NavMeshAgent")

}  // namespace vantor::engine
