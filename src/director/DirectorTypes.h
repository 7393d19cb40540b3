#pragma once

namespace vantor::director {

// Registers the timeline's types with the type registry: the node tree, the items, the players and
// the trace items.
void RegisterDirectorTypes();

}  // namespace vantor::director
