#pragma once
#include <cstdint>

#include "framework/data/MemoryBuffer.h"
#include "net/PacketHeader.h"
#include "net/RC6.h"

namespace vantor::net {

// Appending to a byte queue without moving what is already there: room for n bytes at the end,
// then commit. A queue that must grow at least doubles, so a burst of packets costs amortised
// O(1) per byte instead of one reallocation per packet.
uint8_t* AppendRoom(CoreFoundation::MemoryBuffer& out, int n);
void CommitAppend(CoreFoundation::MemoryBuffer& out, int n);
// One packet, header then body, appended to out.
void AppendPacket(CoreFoundation::MemoryBuffer& out, const PacketHeader& h, const uint8_t* body, int bodyLen);

// The send half of the wire codec: turns a queued packet into its wire form (compressed when
// flagged and it pays, enciphered when flagged, the cipher's key in the header). No sockets, no
// locks: one encoder per link, used by whichever thread holds the link's sending flag.
class PacketEncoder {
public:
    static constexpr int kCompressThreshold = 512;  // bodies above this many bytes are compressed

    // The flags a body of this length is queued with.
    static uint8_t QueueFlags(bool encrypt, bool compress, int bodyLen) {
        return uint8_t((encrypt ? PF_ENCRYPT : 0) | (compress && bodyLen > kCompressThreshold ? PF_COMPRESS : 0));
    }
    // Appends the wire form of (h, body) to out; h.bodyLen is the queued body's length.
    void Encode(PacketHeader h, const uint8_t* body, CoreFoundation::MemoryBuffer& out);

private:
    RC6 crypter_;
};

// The receive half: turns one received packet into a processed record (a header with flag 0 and
// the plain length, then the plain body). Used by the link's receive chain only.
class PacketDecoder {
public:
    // Decodes the packet whose header starts at packet (its body follows) and appends the record
    // to out. False, with out unchanged, when the cipher key does not fit (BadKeyLength() says
    // what it was, -1 for a key position outside the body). A corrupt compressed body raises
    // QuickLZError; out is unchanged then too.
    bool Decode(const uint8_t* packet, CoreFoundation::MemoryBuffer& out);
    int BadKeyLength() const { return badKeyLen_; }

private:
    RC6 crypter_;
    uint8_t key_[256] = {};
    int badKeyLen_ = 0;
    CoreFoundation::MemoryBuffer plain_{16384};  // a compressed body, deciphered before decompressing
};

}  // namespace vantor::net
