#pragma once
#include <functional>
#include <memory>

#include <thrift/protocol/TProtocol.h>

namespace vantor::net {

// Factory of the protocol objects used for message headers and table blobs.
class NetParser {
public:
    using Creator = std::function<std::shared_ptr<apache::thrift::protocol::TProtocol>()>;

    // Set only: the scripts' creator (the runtime's). Whatever it returns must use a MemoryBuffer transport.
    static void SetProtocolCreator(Creator creator) { protocolCreator() = std::move(creator); }
    // The creator's protocol, else a Thrift binary protocol over a new default-size MemoryBuffer.
    static std::shared_ptr<apache::thrift::protocol::TProtocol> CreateProtocol();

private:
    static Creator& protocolCreator();
};

}  // namespace vantor::net
