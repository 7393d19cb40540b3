#pragma once

namespace vantor::engine {

class TypeRegistration;

// Registers the tween types and the scripts' "Tweens" constructors (the engine's registration calls it).
void AddTweenTypes(TypeRegistration& r);

}  // namespace vantor::engine
