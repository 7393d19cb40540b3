#include "net/LuaBinaryProtocol.h"

namespace vantor::net {

VANTOR_DEFINE_SYSTEM_TYPE(LuaBinaryProtocol, "LuaBinaryProtocol", nullptr)

void LuaBinaryProtocol::Bind(engine::ClassBuilder<LuaBinaryProtocol>& b) { BindOperations(b); }

}  // namespace vantor::net
