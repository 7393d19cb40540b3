/*
 * Judges received packets by their header, splits the cipher key off a body, and builds and
 * recognises the small fixed-form records and heartbeats. CheckHeader passes link-control packets
 * to the host and tests the sequence number of the others; a result of HCR_OK means the body is
 * ready for decoding, which is where GetKey comes in. Local flag records share the header layout,
 * so the flag byte tells them from processed packets.
 */
#include "net/PacketHeader.h"

#include "framework/log/Log.h"

namespace vantor::net {

using CoreFoundation::Log;

int PacketHeader::GetKey(const uint8_t* body, int& bodySize, uint8_t* keyOut, int keyOutSize) const {
    if (body == nullptr || keyOut == nullptr || keyPos < 0 || keyPos > bodySize || keyOutSize < kKeyBytes) return -1;
    std::memcpy(keyOut, key, kKeyBytes);
    // Position 0 means the whole key is in the header, so the body keeps its full length.
    if (keyPos == 0) return kKeyBytes;
    // With bodySize 100 and keyPos 88, the 12 tail bytes join the 4 header bytes in a 16-byte key,
    // and bodySize drops to 88.
    const int count = bodySize - keyPos;
    const int limit = keyOutSize < 256 ? keyOutSize : 256;
    // Tested before bodySize changes, so a key that does not fit leaves the caller's length alone.
    if (count + kKeyBytes > limit) return -1;
    bodySize = keyPos;
    std::memcpy(keyOut + kKeyBytes, body + keyPos, size_t(count));
    return count + kKeyBytes;
}

// Writes 29 bytes, so out must have room for kFlagPacketRecordSize.
void WriteFlagPacketRecord(uint8_t type, uint64_t datum, uint8_t* out) {
    PacketHeader h;
    h.bodyLen = kFlagPacketBodyLen;
    h.flag = PF_LOCAL_FLAG;
    h.Write(out);
    out[PacketHeader::kSize] = type;
    // The datum lies at offset 21, which is unaligned for a u64, hence the memcpy.
    std::memcpy(out + PacketHeader::kSize + 1, &datum, 8);
}

bool ReadFlagPacketRecord(const uint8_t* record, int size, uint8_t& type, uint64_t& datum) {
    if (record == nullptr || size < kFlagPacketRecordSize) return false;
    const PacketHeader h = PacketHeader::Read(record);
    // Both fields must match: a processed packet may also have a 9-byte body, but its flag is 0.
    if (h.flag != PF_LOCAL_FLAG || h.bodyLen != kFlagPacketBodyLen) return false;
    type = record[PacketHeader::kSize];
    std::memcpy(&datum, record + PacketHeader::kSize + 1, 8);
    return true;
}

PacketHeader ProcessedRecordHeader(int32_t plainBodyLen) {
    PacketHeader h;
    h.bodyLen = plainBodyLen;
    return h;
}

// Only the first word is compared, so the other four bytes may hold anything.
static bool HasMagic(const uint8_t* body, int bodyLen, uint32_t magic) {
    if (body == nullptr || bodyLen != kHeartbeatBodyLen) return false;
    uint32_t first;
    std::memcpy(&first, body, 4);
    return first == magic;
}

bool IsPingBody(const uint8_t* body, int bodyLen) { return HasMagic(body, bodyLen, kPingMagic); }
bool IsPongBody(const uint8_t* body, int bodyLen) { return HasMagic(body, bodyLen, kPongMagic); }

uint8_t CheckHeader(const PacketHeader& header, const uint8_t* buffer, int bufferSize, int offset,
                    uint16_t recvSeqNoBase, IPacketHeaderHost& host) {
    if (header.CheckHeaderBase() != 0) return HCR_BAD_LENGTH;
    // The framing guarantees the body is present; check anyway rather than trust the caller.
    if (buffer == nullptr || offset < 0 || bufferSize < 0 ||
        int64_t(offset) + PacketHeader::kSize + header.bodyLen > int64_t(bufferSize))
        return HCR_BAD_LENGTH;
    const uint8_t* body = buffer + offset + PacketHeader::kSize;

    // Control packets are dealt with before the sequence test, so their seqNo is never compared.
    if (header.flag & PF_RESEND) {
        if (header.bodyLen >= 1 && !host.UnpackResendBundle(body, header.bodyLen)) return HCR_BAD_RESEND;
        return HCR_CONSUMED;
    }
    if (header.flag & (PF_SESSION_KEY | PF_REUSE_RSP)) {
        // A session key is 8 bytes; a shorter body would be read past its end.
        if (header.bodyLen < 8) return HCR_UNDECODABLE;
        uint64_t sessionKey;
        std::memcpy(&sessionKey, body, 8);
        // If both bits are set, the packet counts as a session key.
        if (header.flag & PF_SESSION_KEY) host.OnSessionKey(sessionKey);
        else host.OnReuseSessionRsp(sessionKey);
        return HCR_CONSUMED;
    }

    // The cast wraps: after 65535 the expected number is 0. Then seqNo 65534 is 2 behind and
    // consumed as a duplicate, while seqNo 3 is 3 ahead and reported as a gap.
    const uint16_t expected = uint16_t(recvSeqNoBase + 1);
    // Serial-number comparison, so that duplicates just below a 65535 -> 0 wrap stay duplicates.
    const int16_t ahead = int16_t(uint16_t(header.seqNo - expected));
    if (ahead == 0) return HCR_OK;
    if (ahead < 0) return HCR_CONSUMED;
    Log::ErrorFormat("!!!包错误:/n 长度: {0} /n 序列号:{1} ,正确序号:{2} /n", header.bodyLen, header.seqNo, expected);
    return HCR_SEQ_GAP;
}

}  // namespace vantor::net
