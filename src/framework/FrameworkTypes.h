#pragma once

namespace vantor::CoreFoundation {

// Registers the framework's spine types with the type registry (so content files and lookups by
// name find them): the launcher and its singleton base, the platform settings, the boot test
// entry, the log and profiler libraries, CoroutineState, the gesture recogniser and its records.
void RegisterFrameworkTypes();

}  // namespace vantor::CoreFoundation
