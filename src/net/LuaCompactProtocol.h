#pragma once
#include <thrift/protocol/TCompactProtocol.h>

#include "net/MemoryBufferProtocol.h"

namespace vantor::net {

// The Thrift compact protocol over a MemoryBuffer, as the scripts create it for messages and blobs.
class LuaCompactProtocol : public MemoryBufferProtocol<apache::thrift::protocol::TCompactProtocol> {
    VANTOR_SYSTEM_TYPE(LuaCompactProtocol)
public:
    using MemoryBufferProtocol::MemoryBufferProtocol;
};

}  // namespace vantor::net
