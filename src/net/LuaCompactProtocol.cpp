#include "net/LuaCompactProtocol.h"

namespace vantor::net {

VANTOR_DEFINE_SYSTEM_TYPE(LuaCompactProtocol, "LuaCompactProtocol", nullptr)

void LuaCompactProtocol::Bind(engine::ClassBuilder<LuaCompactProtocol>& b) { BindOperations(b); }

}  // namespace vantor::net
