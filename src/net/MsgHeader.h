#pragma once
#include <cstdint>
#include <memory>

#include <thrift/protocol/TProtocol.h>

#include "framework/data/MemoryBuffer.h"

namespace vantor::net {

// The header every message body starts with: dir, type, id, sendTimeStamp (byte, byte, 16- and
// 32-bit integers in the protocol's encoding); typeId is the op code the dispatcher routes on.
class MsgHeader {
public:
    uint8_t dir = 0;
    uint8_t type = 0;
    int16_t id = 0;
    int32_t sendTimeStamp = 0;
    int32_t typeId = 0;

    static int32_t MakeOpCode(uint8_t dir, uint8_t type, int16_t id) {
        return int32_t(uint32_t(dir) << 24 | uint32_t(type) << 16 | uint16_t(id));
    }

    // Reads the four fields; on a failure (a body shorter than the header) nothing is changed
    // and the error propagates.
    void RealRead(apache::thrift::protocol::TProtocol& protocol);
    void Write(apache::thrift::protocol::TProtocol& protocol) const;

    // Parses the header at packetBuff's read position without copying and moves that position
    // past it. Returns the one shared header, overwritten by the next parse. Main thread only.
    // A short or malformed header raises a vantor::Error and leaves packetBuff unchanged.
    static MsgHeader& ParseHeader(CoreFoundation::MemoryBuffer& packetBuff);

    struct Shared;  // the runtime's shared header and its parse buffer (MsgHeader.cpp)

private:
    static Shared& shared();
};

}  // namespace vantor::net
