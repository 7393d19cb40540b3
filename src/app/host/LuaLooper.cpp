/*
 * Registers LuaLooper with an empty Bind, adding no script members.
 */
#include "app/host/LuaLooper.h"

namespace vantor::app {

VANTOR_DEFINE_TYPE(LuaLooper, "LuaLooper")
void LuaLooper::Bind(engine::ClassBuilder<LuaLooper>&) {}

}  // namespace vantor::app
