#pragma once
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

// A navigation agent on a node. Headless, it only carries its switch: world objects move
// themselves over the mesh and switch an agent found on their node off.
class NavMeshAgent : public Behaviour {
    VANTOR_OBJECT(NavMeshAgent, Behaviour)
public:
    NavMeshAgent() = default;
};

}  // namespace vantor::engine
