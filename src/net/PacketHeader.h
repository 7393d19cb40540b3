#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace vantor::net {

static_assert(std::endian::native == std::endian::little, "wire structs are read as raw little-endian bytes");

// Flag bits of PacketHeader::flag.
enum PacketFlag : uint8_t {
    PF_COMPRESS = 0x01,  // body is a QuickLZ block
    PF_ENCRYPT = 0x02,  // whole 16-byte blocks of the body are RC6-enciphered
    PF_SESSION_KEY = 0x04,  // server: u64 session key
    PF_REUSE_REQ = 0x08,  // client: u64 session key of the link to resume
    PF_REUSE_RSP = 0x10,  // server: u64 session key, 0 = refused
    PF_CHECK_VALID = 0x20,  // client: fixed 8-byte validity value
    PF_RESEND = 0x80,  // run of complete packets
    PF_LOCAL_FLAG = 0xFE,  // whole byte: local flag packet, never on the wire
};

// The fixed 20-byte packet header, raw little-endian, fields back to back.
#pragma pack(push, 1)
struct PacketHeader {
    static constexpr int kSize = 20;
    static constexpr int kMaxBodyLen = 1048576;
    static constexpr int kKeyBytes = 4;

    int32_t bodyLen = 0;
    uint16_t seqNo = 0;
    uint8_t flag = 0;
    uint8_t reserve = 0;
    uint32_t crcVal = 0;
    int32_t keyPos = 0;
    uint8_t key[kKeyBytes] = {0, 0, 0, 0};

    // 2 when bodyLen is outside 0..kMaxBodyLen, else 0.
    uint8_t CheckHeaderBase() const { return (bodyLen < 0 || bodyLen > kMaxBodyLen) ? 2 : 0; }
    bool NeedEncrypt() const { return (flag & PF_ENCRYPT) != 0; }
    bool NeedCompress() const { return (flag & PF_COMPRESS) != 0; }

    // Builds the receive key: the four header bytes, then the body bytes from keyPos on (which are
    // cut off the body by shortening bodySize). Returns the key length, or -1 when keyPos or the
    // key does not fit. keyOutSize is the capacity of keyOut (the link's 256-byte key array).
    int GetKey(const uint8_t* body, int& bodySize, uint8_t* keyOut, int keyOutSize) const;

    static PacketHeader Read(const uint8_t* bytes) {
        PacketHeader h;
        std::memcpy(&h, bytes, kSize);
        return h;
    }
    void Write(uint8_t* bytes) const { std::memcpy(bytes, this, kSize); }
};
#pragma pack(pop)
static_assert(sizeof(PacketHeader) == PacketHeader::kSize);

// In-memory records handed from the receive side to the main thread. A processed packet is a header
// with flag 0 and the plain body's length, then the body. A local flag packet is a header with
// bodyLen 9, flag PF_LOCAL_FLAG and every other field 0, then the type byte and a u64 datum.
constexpr int kFlagPacketBodyLen = 9;
constexpr int kFlagPacketRecordSize = PacketHeader::kSize + kFlagPacketBodyLen;
void WriteFlagPacketRecord(uint8_t type, uint64_t datum, uint8_t* out);
// False when the bytes are not a complete local flag-packet record.
bool ReadFlagPacketRecord(const uint8_t* record, int size, uint8_t& type, uint64_t& datum);
PacketHeader ProcessedRecordHeader(int32_t plainBodyLen);

// Ping and pong are ordinary packets told apart only by an 8-byte body with this first word.
constexpr uint32_t kPingMagic = 0xecceccffu;
constexpr uint32_t kPongMagic = 0xecceccfeu;
constexpr int kHeartbeatBodyLen = 8;
bool IsPingBody(const uint8_t* body, int bodyLen);
bool IsPongBody(const uint8_t* body, int bodyLen);

// Results of the receive-side header check.
enum HeaderCheckResult : uint8_t {
    HCR_OK = 0,  // ordinary packet in sequence: decode the body
    HCR_CONSUMED = 1,  // link-control packet handled here, or a duplicate
    HCR_BAD_LENGTH = 2,  // body length out of range
    HCR_SEQ_GAP = 3,  // sequence gap
    HCR_UNDECODABLE = 4,  // body cannot be decoded (also: a malformed link-control body)
    HCR_BAD_RESEND = 5,  // resend bundle could not be unpacked
};

// What the header check hands link-control packets to (the link).
class IPacketHeaderHost {
public:
    virtual ~IPacketHeaderHost() = default;
    virtual void OnSessionKey(uint64_t sessionKey) = 0;
    virtual void OnReuseSessionRsp(uint64_t sessionKey) = 0;
    // Unpacks a resend bundle body (complete packets back to back); false when it cannot.
    virtual bool UnpackResendBundle(const uint8_t* body, int bodyLen) = 0;
};

// Judges one received packet whose header lies at buffer[offset] and whose body follows it.
// recvSeqNoBase is the number of the last ordinary packet accepted; it is not advanced here.
// A header whose body does not lie inside [0, bufferSize) is refused as a length error.
uint8_t CheckHeader(const PacketHeader& header, const uint8_t* buffer, int bufferSize, int offset,
                    uint16_t recvSeqNoBase, IPacketHeaderHost& host);

}  // namespace vantor::net
