#pragma once

namespace vantor::CoreFoundation {

// Registers every type of the variables library with the type registry, in dependency order, so
// that content files and reflection find them by name.
void RegisterVariablesTypes();

}  // namespace vantor::CoreFoundation
