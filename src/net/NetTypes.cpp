#include "net/NetTypes.h"

#include <memory>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/NetClientLink.h"

namespace vantor::net {

namespace {

void BindLinkBase(engine::ClassBuilder<NetLinkBase>& b) {
    b.Method("Send", [](NetLinkBase& l, const std::string& bytes) {
         return l.Send(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
     })
        .Method("Close", [](NetLinkBase& l) { l.Close(); })
        .Method("Disconnect", [](NetLinkBase& l) { l.Disconnect(); })
        .Method("IsConnected", [](NetLinkBase& l) { return l.IsConnected(); })
        .Method("GetPing", [](NetLinkBase& l) { return l.GetPing(); })
        .Property("LinkID", [](NetLinkBase& l) { return int64_t(l.LinkID()); });
}

void BindClientLink(engine::ClassBuilder<NetClientLink>&) {}

}  // namespace

void RegisterNetTypes() {
    engine::TypeRegistration r;
    r.AddAll<LuaBinaryProtocol, LuaCompactProtocol>();
    // The link classes live on the I/O side and carry no registry hooks of their own.
    r.External<NetLinkBase, void>("NetLinkBase", &BindLinkBase);
    r.External<NetClientLink, NetLinkBase>("NetClientLink", &BindClientLink);
    r.Bind();
}

}  // namespace vantor::net
