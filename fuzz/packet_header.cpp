// Receive-side packet decoding: the header check, key extraction, deciphering and decompression
// of one packet as a peer could send it. Any input must be refused or decoded in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/Error.h"
#include "framework/log/Log.h"
#include "framework/data/MemoryBuffer.h"
#include "net/PacketCodec.h"
#include "net/PacketHeader.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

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

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (vantor::CoreFoundation::Log::SetEnable(false), true);
    (void)quiet;
    if (size < size_t(PacketHeader::kSize) || size > size_t(PacketHeader::kMaxBodyLen)) return 0;
    const PacketHeader header = PacketHeader::Read(data);
    Host host;
    const uint16_t base = uint16_t(header.seqNo - 1);  // mostly in sequence, so the body stage runs
    if (CheckHeader(header, data, int(size), 0, base, host) != HCR_OK) return 0;

    // The link's own decoder: a refusal leaves the records as they were, a success appends one
    // whole record.
    static PacketDecoder decoder;
    static vantor::CoreFoundation::MemoryBuffer records(64);
    records.Reset();
    records.Write(data, 0, 3);
    try {
        if (decoder.Decode(data, records)) {
            const PacketHeader r = PacketHeader::Read(records.Data() + 3);
            if (r.flag != 0 || records.Size() != 3 + PacketHeader::kSize + r.bodyLen) __builtin_trap();
            return 0;
        }
    } catch (const vantor::Error&) {}
    if (records.Size() != 3) __builtin_trap();
    return 0;
}
