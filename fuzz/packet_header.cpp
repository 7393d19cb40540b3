// Receive-side packet decoding: the header check, key extraction, deciphering and decompression
// of one packet as a peer could send it. Any input must be refused or decoded in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/Error.h"
#include "framework/log/Log.h"
#include "net/PacketHeader.h"
#include "net/QuickLZ.h"
#include "net/RC6.h"

using namespace vantor::net;

namespace {

// Walks a resend bundle the way the link does: complete packets back to back.
struct Host : IPacketHeaderHost {
    void OnSessionKey(uint64_t) override {}
    void OnReuseSessionRsp(uint64_t) override {}
    bool UnpackResendBundle(const uint8_t* body, int len) override {
        for (int pos = 0; pos < len;) {
            if (len - pos < PacketHeader::kSize) return false;
            const PacketHeader h = PacketHeader::Read(body + pos);
            if (h.CheckHeaderBase() != 0 || h.bodyLen > len - pos - PacketHeader::kSize) return false;
            pos += PacketHeader::kSize + h.bodyLen;
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (vantor::CoreFoundation::Log::SetEnable(false), true);
    (void)quiet;
    if (size < size_t(PacketHeader::kSize) || size > size_t(PacketHeader::kMaxBodyLen)) return 0;
    const PacketHeader header = PacketHeader::Read(data);
    Host host;
    const uint16_t base = uint16_t(header.seqNo - 1);  // mostly in sequence, so the body stage runs
    if (CheckHeader(header, data, int(size), 0, base, host) != HCR_OK) return 0;

    std::vector<uint8_t> body(data + PacketHeader::kSize, data + PacketHeader::kSize + header.bodyLen);
    int bodySize = header.bodyLen;
    if (header.NeedEncrypt()) {
        uint8_t key[256];
        const int keyLen = header.GetKey(body.data(), bodySize, key, sizeof key);
        if (keyLen < 0) return 0;
        RC6 rc6;
        if (!rc6.Decrypt(body.data(), bodySize, key, keyLen)) return 0;
    }
    if (header.NeedCompress()) {
        try {
            std::vector<uint8_t> out(size_t(QuickLZ::GetUncompressedLength(body.data(), bodySize)));
            QuickLZ::Decompress(body.data(), bodySize, out.data(), int(out.size()));
        } catch (const vantor::Error&) {
        }
    }
    return 0;
}
