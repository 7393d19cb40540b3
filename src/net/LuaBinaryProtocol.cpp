#include "net/LuaBinaryProtocol.h"

#include <memory>

namespace vantor::net {

VANTOR_DEFINE_SYSTEM_TYPE(LuaBinaryProtocol, "LuaBinaryProtocol", void)

void LuaBinaryProtocol::Bind(engine::ClassBuilder<LuaBinaryProtocol>& b) {
    BindOperations(b);
    // Scripts make the protocol objects their protocol creator hands the network layer.
    b.StaticMethod("New", [] { return std::make_shared<LuaBinaryProtocol>(); });
}

}  // namespace vantor::net
