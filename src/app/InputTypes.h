#pragma once

namespace vantor::app {

// Registers the input and overlay types with the type registry (so scripts and content files find
// them by name): the input handler with its records and the recogniser, and the overlay
// components DebugConsole, GMGUI and InfoHud.
void RegisterInputTypes();

}  // namespace vantor::app
