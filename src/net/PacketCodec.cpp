/*
 * Converts packets between their queued, wire and processed forms, writing straight into the tail
 * of an output queue. Each append has two halves: AppendRoom gives a pointer at the write
 * position, the caller fills it, and CommitAppend advances by the bytes really used. Because the
 * commit comes last, a decode that fails earlier adds nothing to the output.
 */
#include "net/PacketCodec.h"

#include <algorithm>
#include <cstring>

#include "net/QuickLZ.h"

namespace vantor::net {

using CoreFoundation::MemoryBuffer;

namespace {
constexpr int kCodecHeader = PacketHeader::kSize;
}

// The returned pointer holds only until the next append to the same queue, which may move or
// reallocate the bytes.
uint8_t* AppendRoom(MemoryBuffer& out, int n) {
    // Strictly more room than n: the checked append that commits then neither grows nor compacts.
    if (out.Space() <= n) {
        // Reuses already consumed space when that is enough: with PreSpace 30 and Space 10, n = 35
        // moves the data, while n = 40 reserves more.
        if (out.PreSpace() + out.Space() > n) out.MoveDataToBegin();
        else out.Reserve(std::max(n + 1, out.Capacity()));
    }
    return out.Data() + out.WritePos();
}

// With a null source nothing is copied; only the write position moves over bytes already in place.
void CommitAppend(MemoryBuffer& out, int n) { out.Write(nullptr, 0, n); }

void AppendPacket(MemoryBuffer& out, const PacketHeader& h, const uint8_t* body, int bodyLen) {
    uint8_t* p = AppendRoom(out, kCodecHeader + bodyLen);
    h.Write(p);
    if (bodyLen > 0) std::memcpy(p + kCodecHeader, body, size_t(bodyLen));
    CommitAppend(out, kCodecHeader + bodyLen);
}

// The header is taken by value, so changing its flag, length and key leaves the caller's copy as
// it was.
void PacketEncoder::Encode(PacketHeader h, const uint8_t* body, MemoryBuffer& out) {
    int len = h.bodyLen;
    // Coded where it is sent from: compressed straight into the batch, enciphered in place, and
    // the header, which carries the key, written last.
    uint8_t* p = AppendRoom(out, kCodecHeader + len + ((h.flag & PF_COMPRESS) ? QuickLZ::kOverhead : 0));
    uint8_t* dst = p + kCodecHeader;
    bool copied = false;
    if (h.flag & PF_COMPRESS) {
        const int n = QuickLZ::Compress(body, len, dst, len + QuickLZ::kOverhead);
        // Zero means the compressor gave up or the body was empty. Clearing the flag tells the
        // receiver not to decompress: a 600-byte body that came out as 610 goes uncompressed at
        // 600, while exactly 600 would be kept.
        if (n == 0 || n > len) {
            h.flag &= uint8_t(~PF_COMPRESS);
        } else {
            len = h.bodyLen = n;
            copied = true;
        }
    }
    // Also overwrites anything an abandoned compression left at dst.
    if (!copied && len > 0) std::memcpy(dst, body, size_t(len));
    if (h.flag & PF_ENCRYPT) {
        int keyLen = 0;
        crypter_.Encrypt(dst, len, h.key, keyLen);
    }
    h.Write(p);
    CommitAppend(out, kCodecHeader + len);
}

bool PacketDecoder::Decode(const uint8_t* packet, MemoryBuffer& out) {
    PacketHeader h = PacketHeader::Read(packet);
    const uint8_t* body = packet + kCodecHeader;
    int bodySize = h.bodyLen;
    int keyLen = 0;
    if (h.flag & PF_ENCRYPT) {
        keyLen = h.GetKey(body, bodySize, key_, int(sizeof key_));
        if (keyLen < 0 || keyLen > RC6::kMaxKeyLen) {
            badKeyLen_ = keyLen < 0 ? -1 : keyLen;
            return false;
        }
    }
    if (h.flag & PF_COMPRESS) {
        if (h.flag & PF_ENCRYPT) {
            // The received packet is read-only, so the cipher text is copied to a scratch buffer
            // and deciphered there. The order undoes Encode, which compresses first and enciphers
            // second.
            plain_.Reset();
            uint8_t* d = AppendRoom(plain_, bodySize);
            if (bodySize > 0) std::memcpy(d, body, size_t(bodySize));
            crypter_.Decrypt(d, bodySize, key_, keyLen);
            body = d;
        }
        const int n = QuickLZ::GetUncompressedLength(body, bodySize);
        // The length comes from the received block, so it is bounded before room is reserved for
        // it.
        if (n < 0 || n > QuickLZ::MaxDecompressedLimit()) throw QuickLZError("Net: decompressed length out of range");
        uint8_t* p = AppendRoom(out, kCodecHeader + n);
        const int written = QuickLZ::Decompress(body, bodySize, p + kCodecHeader, n);
        ProcessedRecordHeader(written).Write(p);
        CommitAppend(out, kCodecHeader + written);
        return true;
    }
    // A plain body is deciphered where it lands: one copy.
    uint8_t* p = AppendRoom(out, kCodecHeader + bodySize);
    // GetKey has already taken any trailing key bytes off bodySize, so they are neither copied nor
    // counted in the record.
    if (bodySize > 0) std::memcpy(p + kCodecHeader, body, size_t(bodySize));
    if (h.flag & PF_ENCRYPT) crypter_.Decrypt(p + kCodecHeader, bodySize, key_, keyLen);
    ProcessedRecordHeader(bodySize).Write(p);
    CommitAppend(out, kCodecHeader + bodySize);
    return true;
}

}  // namespace vantor::net
