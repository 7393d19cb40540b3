/*
 * Reads and writes the message header through a Thrift protocol and builds the op code from its
 * fields. ParseHeader points a private buffer at the packet's bytes, RealRead decodes from it, and
 * the position reached is copied back to the packet.
 */
#include "net/MsgHeader.h"

#include <thrift/TApplicationException.h>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "net/MemoryBufferTransport.h"
#include "net/NetParser.h"

namespace vantor::net {

using CoreFoundation::MemoryBuffer;

struct MsgHeader::Shared {
    MsgHeader headerAssistor;
    std::shared_ptr<MemoryBuffer> tempBuffer;
    std::shared_ptr<apache::thrift::protocol::TProtocol> tempProtocol;
};

namespace {
engine::StateSlot<MsgHeader::Shared> msgHeaderState;
}  // namespace

VANTOR_STATE(kMsgHeaderState, "MsgHeader", msgHeaderState);

MsgHeader::Shared& MsgHeader::shared() { return msgHeaderState.Get("MsgHeader"); }

void MsgHeader::RealRead(apache::thrift::protocol::TProtocol& protocol) {
    // Decoded into locals first, so a throw part way leaves the members as they were.
    int8_t d, t;
    int16_t i;
    int32_t stamp;
    try {
        protocol.readByte(d);
        protocol.readByte(t);
        protocol.readI16(i);
        protocol.readI32(stamp);
    } catch (const apache::thrift::TException& e) {
        throw FormatError(std::string("MsgHeader: malformed header: ") + e.what());
    }
    dir = uint8_t(d);
    type = uint8_t(t);
    id = i;
    sendTimeStamp = stamp;
    // For dir 1, type 2, id 3 this gives 0x01020003; id -1 fills just the low 16 bits with 0xFFFF.
    typeId = MakeOpCode(dir, type, id);
}

void MsgHeader::Write(apache::thrift::protocol::TProtocol& protocol) const {
    protocol.writeByte(int8_t(dir));
    protocol.writeByte(int8_t(type));
    protocol.writeI16(id);
    protocol.writeI32(sendTimeStamp);
}

MsgHeader& MsgHeader::ParseHeader(MemoryBuffer& packetBuff) {
    Shared& s = shared();
    // Stored only after the transport check has passed, so a failed set-up is tried again on the
    // next parse.
    if (!s.tempProtocol) {
        auto protocol = NetParser::CreateProtocol();
        auto buffer = net::MemoryBufferTransport::BufferOf(*protocol);
        if (!buffer) throw InvalidOperationError("MsgHeader: the message protocol must use a MemoryBuffer transport");
        s.tempProtocol = std::move(protocol);
        s.tempBuffer = std::move(buffer);
    }
    s.tempBuffer->Reset(packetBuff);
    s.headerAssistor.RealRead(*s.tempProtocol);
    packetBuff.SetReadPos(s.tempBuffer->ReadPos());
    return s.headerAssistor;
}

}  // namespace vantor::net
