#pragma once

namespace vantor::CoreFoundation {

// Registers every type of the framework library in dependency order (after the engine's):
// the launcher and its singleton base, the components, buffers, yield handles, the object mapper,
// the log and profiler libraries, CoroutineState, the gesture recogniser and its records.
// Idempotent.
void RegisterFrameworkTypes();

}  // namespace vantor::CoreFoundation
