#include "net/LuaCompactProtocol.h"

#include <memory>

namespace vantor::net {

VANTOR_DEFINE_SYSTEM_TYPE(LuaCompactProtocol, "LuaCompactProtocol", void)

void LuaCompactProtocol::Bind(engine::ClassBuilder<LuaCompactProtocol>& b) {
    BindOperations(b);
    // Scripts make the protocol objects their protocol creator hands the network layer.
    b.StaticMethod("New", [] { return std::make_shared<LuaCompactProtocol>(); });
}

}  // namespace vantor::net
