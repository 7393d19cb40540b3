// Wire codecs against references in the same run: RC6 vs OpenSSL AES-128-ECB (AES-NI) and memcpy;
// QuickLZ level 1 vs LZ4's default level and memcpy on three corpora, our encoded game packets, a
// capture-like mixed stream and plain text (compress, decompress and the round trip; compressed
// size as a counter); message encode and decode vs libthrift's TMemoryBuffer under the same
// protocol classes. RC6 runs on each vector width the CPU has, and on the one the client picks.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/MsgHeader.h"
#include "net/QuickLZ.h"
#include "net/RC6.h"
#include "support/BenchTypes.h"
#include "support/Corpora.h"

using namespace vantor::net;
using Bytes = std::vector<uint8_t>;

namespace {

using vantor::bench::GamePackets;
using vantor::bench::MixedStream;
using vantor::bench::PlainText;
using CorpusFn = Bytes (*)(size_t);

// Measures the cipher, the compressor and message encoding beside well-known libraries. Inputs are
// prepared before the timed loops, and the cipher and compression rows report throughput through
// SetBytes by uncompressed input size, so rows of equal size compare directly. WriteMessage and
// ReadMessage go through Thrift's abstract protocol class, so both sides make the same field calls
// and differ in the protocol and buffer behind them. Registration happens at static
// initialisation, partly by macro and partly in code that first asks what the CPU supports.
void SetBytes(benchmark::State& s, size_t n) { s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(n)); }

// --- cipher: bulk (keyed once, as the link does while the key stays), and keyed per packet ---

const char* KernelName(RC6::Kernel k) {
    return k == RC6::Kernel::Avx512 ? "avx512" : k == RC6::Kernel::Avx2 ? "avx2" : "scalar";
}

// kernel < 0: the client's own pick (BestKernel, which VANTOR_RC6_KERNEL caps).
template <bool kRekey>
void BM_Cipher_RC6(benchmark::State& s, int kernel) {
    // A non-negative argument is the enum's own number, which lets the registrations below pass a
    // plain int.
    const RC6::Kernel k = kernel < 0 ? RC6::BestKernel() : RC6::Kernel(kernel);
    Bytes body = GamePackets(size_t(s.range(0)));
    RC6 rc6;
    uint8_t key[4] = {1, 2, 3, 4};
    rc6.SetKey(key, 4);
    for (auto _ : s) {
        // kRekey is a template constant, so the bulk version carries no test in its loop. Changing
        // one key byte gives each packet a different key from the one before.
        if (kRekey) {
            ++key[0];
            rc6.SetKey(key, 4);
        }
        // Works in place: each pass encrypts the previous pass's output, so no copy is timed.
        rc6.EncryptBlocks(body.data(), int(body.size()), k);
        benchmark::DoNotOptimize(body.data());
    }
    s.SetLabel(KernelName(k));
    SetBytes(s, body.size());
}

// These two fix the template argument and give the registration calls plain function names.
void BM_Cipher_RC6_Bulk(benchmark::State& s, int kernel) { BM_Cipher_RC6<false>(s, kernel); }
void BM_Cipher_RC6_Rekeyed(benchmark::State& s, int kernel) { BM_Cipher_RC6<true>(s, kernel); }

template <bool kRekey>
void BM_Cipher_AES128ECB(benchmark::State& s) {
    Bytes body = GamePackets(size_t(s.range(0)));
    // EVP_EncryptUpdate may write up to one block less a byte beyond its input length, so a spare
    // block is kept.
    Bytes out(body.size() + 16);
    uint8_t key[16] = {1, 2, 3, 4};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
    // With padding off and whole blocks as input, one update call yields all the output and no
    // final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : s) {
        int len = 0;
        if (kRekey) {
            ++key[0];
            EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
            // Set again after each init, so the setting does not depend on what a new init keeps.
            EVP_CIPHER_CTX_set_padding(ctx, 0);
        }
        // Rounds down to whole 16-byte blocks: 1000 bytes would give 992. The registered sizes,
        // 512 and 16384, are multiples already.
        EVP_EncryptUpdate(ctx, out.data(), &len, body.data(), int(body.size() / 16 * 16));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    SetBytes(s, body.size());
}

// The floor for both groups: it is registered once with the cipher sizes and again, under another
// name, with the compressor sizes.
void BM_Cipher_Memcpy(benchmark::State& s) {
    Bytes body = GamePackets(size_t(s.range(0)));
    Bytes out(body.size());
    for (auto _ : s) {
        std::memcpy(out.data(), body.data(), body.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop repeated copies
        // of the same data.
        benchmark::ClobberMemory();
    }
    SetBytes(s, body.size());
}

// --- compression ---

void BM_Compress_QuickLZ(benchmark::State& s, CorpusFn corpus) {
    const Bytes in = corpus(size_t(s.range(0)));
    Bytes out(in.size() + QuickLZ::kOverhead);
    int n = 0;
    for (auto _ : s) {
        n = QuickLZ::Compress(in.data(), int(in.size()), out.data(), int(out.size()));
        benchmark::DoNotOptimize(n);
    }
    // Compressed size over original size, so lower is better: 256 bytes from 1024 gives 0.25.
    // QuickLZ returns 0 for a block it does not compress, which shows here as a ratio of 0.
    s.counters["ratio"] = double(n) / double(in.size());
    SetBytes(s, in.size());
}

void BM_Compress_LZ4(benchmark::State& s, CorpusFn corpus) {
    const Bytes in = corpus(size_t(s.range(0)));
    // LZ4's worst-case size, so compression cannot fail for lack of room.
    Bytes out(size_t(LZ4_compressBound(int(in.size()))));
    int n = 0;
    for (auto _ : s) {
        n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                 int(in.size()), int(out.size()));
        benchmark::DoNotOptimize(n);
    }
    s.counters["ratio"] = double(n) / double(in.size());
    SetBytes(s, in.size());
}

void BM_Decompress_QuickLZ(benchmark::State& s, CorpusFn corpus) {
    const Bytes in = corpus(size_t(s.range(0)));
    Bytes block(in.size() + QuickLZ::kOverhead);
    // Compressed once, outside the loop, so only decompression is timed. A result of 0 leaves
    // nothing to decompress, hence the skip.
    const int n = QuickLZ::Compress(in.data(), int(in.size()), block.data(), int(block.size()));
    if (n == 0) {
        s.SkipWithError("the corpus does not compress");
        return;
    }
    Bytes out(in.size());
    for (auto _ : s) benchmark::DoNotOptimize(QuickLZ::Decompress(block.data(), n, out.data(), int(out.size())));
    // Compared after the loop so the check costs no measured time; out then holds the last pass's
    // result.
    if (out != in) s.SkipWithError("round trip failed");
    SetBytes(s, in.size());
}

void BM_Decompress_LZ4(benchmark::State& s, CorpusFn corpus) {
    const Bytes in = corpus(size_t(s.range(0)));
    Bytes block(size_t(LZ4_compressBound(int(in.size()))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(block.data()),
                                       int(in.size()), int(block.size()));
    Bytes out(in.size());
    for (auto _ : s)
        benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                                     reinterpret_cast<char*>(out.data()), n, int(out.size())));
    SetBytes(s, in.size());
}

void BM_RoundTrip_QuickLZ(benchmark::State& s, CorpusFn corpus) {
    const Bytes in = corpus(size_t(s.range(0)));
    Bytes block(in.size() + QuickLZ::kOverhead), out(in.size());
    int n = 0;
    for (auto _ : s) {
        n = QuickLZ::Compress(in.data(), int(in.size()), block.data(), int(block.size()));
        // A block that does not compress goes out as it is, as the link sends it.
        if (n > 0) benchmark::DoNotOptimize(QuickLZ::Decompress(block.data(), n, out.data(), int(out.size())));
    }
    // The input is the same on each pass, so the last n speaks for all. For an uncompressed block
    // nothing was written to out, and comparing it would report a false failure.
    if (n > 0 && out != in) s.SkipWithError("round trip failed");
    // An uncompressed block counts at full size, a ratio of 1, where BM_Compress_QuickLZ shows 0
    // for the same block.
    s.counters["ratio"] = double(n > 0 ? n : int(in.size())) / double(in.size());
    SetBytes(s, in.size());
}

void BM_RoundTrip_LZ4(benchmark::State& s, CorpusFn corpus) {
    const Bytes in = corpus(size_t(s.range(0)));
    Bytes block(size_t(LZ4_compressBound(int(in.size())))), out(in.size());
    int n = 0;
    for (auto _ : s) {
        n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(block.data()),
                                 int(in.size()), int(block.size()));
        benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                                     reinterpret_cast<char*>(out.data()), n, int(out.size())));
    }
    if (out != in) s.SkipWithError("round trip failed");
    s.counters["ratio"] = double(n) / double(in.size());
    SetBytes(s, in.size());
}

// --- messages: header and a typical body through our protocol objects vs libthrift's buffer ---

namespace tp = apache::thrift::protocol;
using apache::thrift::transport::TMemoryBuffer;

// Fields are written bare, without field ids, so ReadMessage must read the same types in the same
// order; a change here needs the matching change there. The values depend on i, so a protocol with
// variable-length integers produces messages of varying size.
void WriteMessage(tp::TProtocol& p, int i) {
    MsgHeader h;
    // id keeps only the low 16 bits of the counter: 65537 is stored as 1.
    h.dir = 1, h.type = 2, h.id = int16_t(i), h.sendTimeStamp = 123456;
    h.Write(p);
    p.writeI32(i);
    p.writeString("player_name_0042");
    p.writeI64(int64_t(i) * 1000003);
    p.writeDouble(3.25);
    p.writeListBegin(tp::T_I32, 8);
    for (int k = 0; k < 8; ++k) p.writeI32(k * i);
    p.writeListEnd();
}

int64_t ReadMessage(tp::TProtocol& p) {
    int8_t b;
    int16_t s;
    int32_t v, sum = 0;
    int64_t l;
    double d;
    std::string str;
    tp::TType t;
    uint32_t n;
    // The header comes back as two bytes, a 16-bit and a 32-bit value. The next line's first read
    // is the message's own i and reuses v, so neither value enters the result.
    p.readByte(b), p.readByte(b), p.readI16(s), p.readI32(v);
    p.readI32(v), p.readString(str), p.readI64(l), p.readDouble(d);
    p.readListBegin(t, n);
    for (uint32_t k = 0; k < n; ++k) p.readI32(v), sum += v;
    p.readListEnd();
    // Returning a mix of the fields gives the caller something to keep alive. For i = 7 it is 196
    // from the list, 7000021 and the string length 16, together 7000233.
    return sum + l + int64_t(str.size());
}

template <class Ours>
void BM_Encode_Ours(benchmark::State& s) {
    Ours p;
    int i = 0;
    for (auto _ : s) {
        // Each message starts from a reset buffer; otherwise the output would pile up over the
        // iterations.
        p.Reset();
        WriteMessage(p, ++i);
        benchmark::DoNotOptimize(p.Buffer()->Data());
    }
}

template <class Theirs>
void BM_Encode_TMemoryBuffer(benchmark::State& s) {
    // In the binary protocol a message takes 85 bytes, so 1024 is enough from the start and no
    // buffer growth is timed. resetBuffer() empties the buffer but keeps its memory.
    auto buf = std::make_shared<TMemoryBuffer>(1024);
    Theirs p(buf);
    int i = 0;
    for (auto _ : s) {
        buf->resetBuffer();
        WriteMessage(p, ++i);
        benchmark::DoNotOptimize(buf->available_read());
    }
}

template <class Ours>
void BM_Decode_Ours(benchmark::State& s) {
    Ours p;
    WriteMessage(p, 7);
    // The write position marks the message's end and is saved for the check after the loop, which
    // confirms that the last read consumed exactly what was written.
    const int end = p.Buffer()->WritePos();
    for (auto _ : s) {
        // Only the read position goes back, so the one encoded message is decoded again on each
        // pass.
        p.Buffer()->SetReadPos(0);
        benchmark::DoNotOptimize(ReadMessage(p));
    }
    if (p.Buffer()->ReadPos() != end) s.SkipWithError("message not consumed");
}

template <class Theirs>
void BM_Decode_TMemoryBuffer(benchmark::State& s) {
    auto out = std::make_shared<TMemoryBuffer>(1024);
    Theirs w(out);
    WriteMessage(w, 7);
    const std::string bytes = out->getBufferAsString();
    auto buf = std::make_shared<TMemoryBuffer>();
    Theirs p(buf);
    for (auto _ : s) {
        // By default the buffer only observes this memory, so nothing is copied and bytes must
        // outlive the loop. The cast is there because the parameter is not const, though reading
        // does not modify the data.
        buf->resetBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), uint32_t(bytes.size()));
        benchmark::DoNotOptimize(ReadMessage(p));
        buf->readEnd();  // as a message read ends: libthrift's per-message size budget starts over
    }
}

void BM_ParseHeader(benchmark::State& s) {
    vantor::CoreFoundation::MemoryBuffer packet;
    // Laid out as ReadMessage reads a header: two single bytes, then 3 in 16 bits and 100 in 32
    // bits, high byte first.
    const uint8_t header[] = {1, 2, 0, 3, 0, 0, 0, 0x64};
    packet.Write(header, 0, 8);
    for (auto _ : s) {
        packet.SetReadPos(0);
        benchmark::DoNotOptimize(MsgHeader::ParseHeader(packet).typeId);
    }
}

void BM_ParseHeader_TMemoryBuffer(benchmark::State& s) {
    uint8_t header[] = {1, 2, 0, 3, 0, 0, 0, 0x64};
    auto buf = std::make_shared<TMemoryBuffer>();
    tp::TBinaryProtocol p(buf);
    MsgHeader h;
    for (auto _ : s) {
        // Reading uses up the 8 bytes, so the buffer is pointed at the array again for each pass.
        buf->resetBuffer(header, 8);
        h.RealRead(p);
        benchmark::DoNotOptimize(h.typeId);
    }
}

}  // namespace

BENCHMARK(BM_Encode_Ours<LuaBinaryProtocol>)->Name("BM_Encode_Binary_Ours");
BENCHMARK(BM_Encode_TMemoryBuffer<tp::TBinaryProtocol>)->Name("BM_Encode_Binary_TMemoryBuffer");
BENCHMARK(BM_Decode_Ours<LuaBinaryProtocol>)->Name("BM_Decode_Binary_Ours");
BENCHMARK(BM_Decode_TMemoryBuffer<tp::TBinaryProtocol>)->Name("BM_Decode_Binary_TMemoryBuffer");
BENCHMARK(BM_Encode_Ours<LuaCompactProtocol>)->Name("BM_Encode_Compact_Ours");
BENCHMARK(BM_Encode_TMemoryBuffer<tp::TCompactProtocol>)->Name("BM_Encode_Compact_TMemoryBuffer");
BENCHMARK(BM_Decode_Ours<LuaCompactProtocol>)->Name("BM_Decode_Compact_Ours");
BENCHMARK(BM_Decode_TMemoryBuffer<tp::TCompactProtocol>)->Name("BM_Decode_Compact_TMemoryBuffer");
BENCHMARK(BM_ParseHeader);
BENCHMARK(BM_ParseHeader_TMemoryBuffer);
// -1 asks for the client's own pick, while the next row names its kernel. The case name is left
// empty because Name() replaces the whole generated name.
BENCHMARK_CAPTURE(BM_Cipher_RC6_Bulk, , -1)->Name("BM_Cipher_RC6")->Arg(512)->Arg(16384);
BENCHMARK_CAPTURE(BM_Cipher_RC6_Bulk, , int(RC6::Kernel::Avx2))->Name("BM_Cipher_RC6_Avx2")->Arg(512)->Arg(16384);
BENCHMARK(BM_Cipher_AES128ECB<false>)->Name("BM_Cipher_AES128ECB")->Arg(512)->Arg(16384);
BENCHMARK_CAPTURE(BM_Cipher_RC6_Rekeyed, , -1)->Name("BM_Cipher_RC6_KeyPerPacket")->Arg(512)->Arg(16384);
BENCHMARK(BM_Cipher_AES128ECB<true>)->Name("BM_Cipher_AES128ECB_KeyPerPacket")->Arg(512)->Arg(16384);
BENCHMARK(BM_Cipher_Memcpy)->Arg(512)->Arg(16384);

namespace {
// The widths this CPU has, each measured on its own whatever the client picks; the run's context
// names the client's pick.
const bool kernelsListed = [] {
    if (RC6::Supported(RC6::Kernel::Avx512))
        benchmark::RegisterBenchmark("BM_Cipher_RC6_Avx512", BM_Cipher_RC6_Bulk, int(RC6::Kernel::Avx512))
            ->Arg(512)
            ->Arg(16384);
    else benchmark::AddCustomContext("rc6_avx512", "not on this CPU");
    // Stored with the results, so a reader can tell which kernel the -1 rows used and whether the
    // environment variable was set during the run.
    benchmark::AddCustomContext("rc6_client_kernel", KernelName(RC6::BestKernel()));
    const char* cap = std::getenv("VANTOR_RC6_KERNEL");
    // getenv returns null for an unset variable, and a null pointer must not become a std::string.
    benchmark::AddCustomContext("VANTOR_RC6_KERNEL", cap ? cap : "(unset)");
    benchmark::AddCustomContext("compressors", "scalar code (no vector kernels)");
    return true;
}();
}  // namespace

// Registers a function on three corpora at two sizes, six rows in all. The last line has no
// semicolon because the place of use supplies it. Fn must take a CorpusFn as its second parameter.
#define VANTOR_CODEC_ROWS(Fn)                                            \
    BENCHMARK_CAPTURE(Fn, packets, &GamePackets)->Arg(1024)->Arg(65536); \
    BENCHMARK_CAPTURE(Fn, mixed, &MixedStream)->Arg(1024)->Arg(65536);   \
    BENCHMARK_CAPTURE(Fn, text, &PlainText)->Arg(1024)->Arg(65536)
VANTOR_CODEC_ROWS(BM_RoundTrip_QuickLZ);
VANTOR_CODEC_ROWS(BM_RoundTrip_LZ4);
VANTOR_CODEC_ROWS(BM_Compress_QuickLZ);
VANTOR_CODEC_ROWS(BM_Compress_LZ4);
VANTOR_CODEC_ROWS(BM_Decompress_QuickLZ);
VANTOR_CODEC_ROWS(BM_Decompress_LZ4);
// The plain copy again, at the compressor sizes, as the bound for the rows above.
BENCHMARK(BM_Cipher_Memcpy)->Name("BM_Compress_Memcpy")->Arg(1024)->Arg(65536);

VANTOR_BENCHMARK_MAIN();
