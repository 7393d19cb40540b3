#pragma once
#include <thrift/protocol/TBinaryProtocol.h>

#include "net/MemoryBufferProtocol.h"

namespace vantor::net {

// The Thrift binary protocol over a MemoryBuffer, as the scripts create it for messages and blobs.
class LuaBinaryProtocol : public MemoryBufferProtocol<apache::thrift::protocol::TBinaryProtocol> {
    VANTOR_SYSTEM_TYPE(LuaBinaryProtocol)
public:
    using MemoryBufferProtocol::MemoryBufferProtocol;
};

}  // namespace vantor::net
