#pragma once

namespace vantor::ui {

// Registers the UI layer's components and script classes.
void RegisterUiTypes();

}  // namespace vantor::ui
