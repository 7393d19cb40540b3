// Binary records as a peer, a bundle or a download could hand them over: every typed read must
// refuse or decode in bounds, and a refused read must leave the positions where they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/data/BinaryData.h"
#include "framework/log/Log.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

using namespace vantor::CoreFoundation;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::SetEnable(false);
        return true;
    }();
    (void)quiet;
    if (size < 2 || size > (1u << 16)) return 0;
    // The first byte drives the reads: byte order, prefix width and a script of read kinds.
    const uint8_t mode = data[0];
    BinaryData b(std::make_shared<ByteArray>(data + 1, data + size));
    b.IsBigEndian = mode & 1;
    b.StrLenBytes = (mode & 2) ? 4 : 2;
    uint32_t script = mode;
    for (int step = 0; step < 64 && b.Size() > 0; ++step) {
        const int before = b.ReadPos();
        try {
            switch ((script >> (step % 6)) % 9) {
                case 0: b.ReadInt(); break;
                case 1: b.ReadDouble(); break;
                case 2: b.ReadString(); break;
                case 3: b.ReadStringUtf8(); break;
                case 4: b.ReadStringGBK(); break;
                case 5: b.ReadChars(); break;
                case 6: b.ReadStringGBK(b.ReadByte() % 40); break;
                case 7: b.GetBit(b.ReadByte()); break;
                default: b.ReadToBuffUntil(0); break;
            }
        } catch (const BufferError&) {
            // A refused read keeps its place (the until-read consumes by design).
            if (b.ReadPos() != before && (script >> (step % 6)) % 9 < 6) std::abort();
            b.SetReadPos(std::min(b.WritePos(), before + 1));
        }
        script = script * 1103515245u + 12345u;
    }
    return 0;
}
