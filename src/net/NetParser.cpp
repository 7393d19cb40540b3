#include "net/NetParser.h"

#include "engine/core/Error.h"
#include "net/LuaBinaryProtocol.h"

namespace vantor::net {

NetParser::Creator& NetParser::protocolCreator() {
    static Creator creator;
    return creator;
}

std::shared_ptr<apache::thrift::protocol::TProtocol> NetParser::CreateProtocol() {
    if (const Creator& c = protocolCreator()) {
        auto p = c();
        if (!p) throw InvalidOperationError("NetParser: the protocol creator returned nothing");
        return p;
    }
    return std::make_shared<LuaBinaryProtocol>();
}

}  // namespace vantor::net
