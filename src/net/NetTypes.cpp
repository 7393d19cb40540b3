/*
 * Gathers the net library's script-visible types in one registration and binds them together, with
 * the disconnect enum beside the classes.
 */
#include "net/NetTypes.h"

#include <memory>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/NetClientLink.h"

namespace vantor::net {

void RegisterNetTypes() {
    engine::TypeRegistration r;
    r.AddAll<DisconnectTypes, LuaBinaryProtocol, LuaCompactProtocol, NetLinkBase, NetClientLink>();
    r.Bind();
}

}  // namespace vantor::net
