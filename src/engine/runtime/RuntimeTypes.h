#pragma once

namespace vantor::engine {

// Registers every type of the runtime services (static libraries, system types, enumerations) so
// that lookup by name finds them before first use. Idempotent.
void RegisterRuntimeTypes();

}  // namespace vantor::engine
