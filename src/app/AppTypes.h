#pragma once

namespace vantor::app {

// Registers every type of the app library (input records and handler, Lua looper, entry define,
// debug console and GUI components) after the framework's. Idempotent.
void RegisterAppTypes();

}  // namespace vantor::app
