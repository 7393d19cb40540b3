/*
 * Registers the two invisible raycast graphics with the type system by name and binds no script
 * members.
 */
#include "ui/widgets/Empty4Raycast.h"

namespace vantor::ui {

VANTOR_DEFINE_TYPE(Empty4Raycast, "Empty4Raycast")
void Empty4Raycast::Bind(engine::ClassBuilder<Empty4Raycast>&) {}

VANTOR_DEFINE_TYPE(EmptyGraphic, "EmptyGraphic")
void EmptyGraphic::Bind(engine::ClassBuilder<EmptyGraphic>&) {}

}  // namespace vantor::ui
