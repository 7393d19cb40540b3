#pragma once

namespace vantor::engine {

class TypeRegistration;

// Registers the UI toolkit's types (the engine's registration calls it).
void AddUiTypes(TypeRegistration& r);

}  // namespace vantor::engine
