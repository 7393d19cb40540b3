/*
 * Keeps the protocol creator in runtime state, where the header's setter and CreateProtocol both
 * reach it through protocolCreator(), so a creator set by scripts belongs to the runtime's state.
 */
#include "net/NetParser.h"

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "net/LuaBinaryProtocol.h"

namespace vantor::net {

namespace {
struct NetParserState {
    NetParser::Creator creator;  // may hold a script function
};
engine::StateSlot<NetParserState> netParserState;
}  // namespace

VANTOR_STATE(kNetParserState, "NetParser", netParserState);

NetParser::Creator& NetParser::protocolCreator() { return netParserState.Get("NetParser").creator; }

std::shared_ptr<apache::thrift::protocol::TProtocol> NetParser::CreateProtocol() {
    if (const Creator& c = protocolCreator()) {
        auto p = c();
        // An empty pointer stops here, so callers get a usable protocol or an exception.
        if (!p) throw InvalidOperationError("NetParser: the protocol creator returned nothing");
        return p;
    }
    return std::make_shared<LuaBinaryProtocol>();
}

}  // namespace vantor::net
