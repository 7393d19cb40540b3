#pragma once

namespace vantor::net {

// Registers the net library's script types (the message protocols, the link classes) after the
// app's. Idempotent.
void RegisterNetTypes();

}  // namespace vantor::net
