#pragma once

namespace vantor::engine {

class TypeRegistration;

// The collider types, added to the engine's registration batch (content files and scripts find
// them by name); part of RegisterEngineTypes.
void AddPhysicsTypes(TypeRegistration& r);

}  // namespace vantor::engine
