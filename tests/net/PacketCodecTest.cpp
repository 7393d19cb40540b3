/*
 * Checks the packet encoder and decoder against the compressor and cipher they are built on, used
 * directly. Bodies of chosen sizes are encoded, compared byte for byte with a separately built
 * wire form, then decoded back to the original. Further tests build packets by hand to reach what
 * the encoder does not produce here: longer keys, impossible key positions and damaged compressed
 * data. The last one watches how a packet queue allocates and reuses its memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/data/MemoryBuffer.h"
#include "net/PacketCodec.h"
#include "net/QuickLZ.h"
#include "net/RC6.h"

namespace vantor::net {
namespace {

using CoreFoundation::MemoryBuffer;
using Bytes = std::vector<uint8_t>;

// Repeats one sentence, leaving out its terminating zero, so longer bodies compress well.
Bytes Text(size_t n) {
    static const char kWords[] = "the quick link sends move records and chat lines to the server ";
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(kWords[i % (sizeof kWords - 1)]);
    return b;
}
// The fixed seed gives the same bytes on every run, so whether they compress does not vary.
Bytes Noise(size_t n) {
    std::mt19937 rng(7);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}
Bytes Contents(const MemoryBuffer& m) { return Bytes(m.Data() + m.ReadPos(), m.Data() + m.WritePos()); }

// The wire form built from the parts by hand: compress when flagged and it pays, then encipher
// the whole blocks with the key the header carries.
Bytes ExpectedWire(const PacketHeader& wire, const Bytes& body, uint8_t queuedFlags) {
    Bytes coded = body;
    if (queuedFlags & PF_COMPRESS) {
        Bytes z(body.size() + QuickLZ::kOverhead);
        const int n = QuickLZ::Compress(body.data(), int(body.size()), z.data(), int(z.size()));
        // Compressed output is kept only if it is no longer than the body; an equal length still
        // counts. Otherwise the plain body goes on, even though compression was asked for.
        if (n > 0 && n <= int(body.size())) coded.assign(z.begin(), z.begin() + n);
    }
    if (queuedFlags & PF_ENCRYPT) {
        RC6 c;
        // The key is taken from the encoded header, so the comparison works whatever key the
        // encoder chose.
        c.SetKey(wire.key, PacketHeader::kKeyBytes);
        c.EncryptBlocks(coded.data(), int(coded.size()));
    }
    return coded;
}

TEST(PacketCodecTest, EncodeMatchesThePartsAndDecodeRestoresTheBody) {
    // encrypt and compress are what is asked for, compressedOnWire is what must come out. They
    // differ for short bodies, where 512 bytes stay plain and 513 are compressed, and for noise,
    // which is long enough but does not shrink.
    struct Case {
        const char* name;
        Bytes body;
        bool encrypt, compress;
        bool compressedOnWire;
    };
    const std::vector<Case> cases = {
        {"empty, enciphered", {}, true, true, false},       {"tail shorter than a block", Text(15), true, true, false},
        {"one block", Text(16), true, false, false},        {"small, plain", Text(64), false, false, false},
        {"at the threshold", Text(512), true, true, false}, {"text above the threshold", Text(513), true, true, true},
        {"compressed only", Text(4096), false, true, true}, {"noise does not compress", Noise(4096), true, true, false},
    };
    // One encoder, one decoder and both buffers serve all cases in turn, so a key or scratch data
    // left over from one case would spoil the next.
    PacketEncoder enc;
    PacketDecoder dec;
    MemoryBuffer wire(64), records(64);
    for (const Case& c : cases) {
        wire.Reset();
        records.Reset();
        PacketHeader h;
        h.bodyLen = int(c.body.size());
        h.seqNo = 77;
        h.flag = PacketEncoder::QueueFlags(c.encrypt, c.compress, h.bodyLen);
        enc.Encode(h, c.body.data(), wire);

        const PacketHeader w = PacketHeader::Read(wire.Data() + wire.ReadPos());
        ASSERT_EQ(wire.Size(), PacketHeader::kSize + w.bodyLen) << c.name;
        EXPECT_EQ(w.seqNo, 77) << c.name;
        EXPECT_EQ(bool(w.flag & PF_COMPRESS), c.compressedOnWire) << c.name;
        EXPECT_EQ(bool(w.flag & PF_ENCRYPT), c.encrypt) << c.name;
        const Bytes body(wire.Data() + wire.ReadPos() + PacketHeader::kSize, wire.Data() + wire.WritePos());
        // The queued flags are passed rather than the wire flags, so the helper decides for itself
        // whether compression pays.
        EXPECT_EQ(body, ExpectedWire(w, c.body, h.flag)) << c.name;

        ASSERT_TRUE(dec.Decode(wire.Data() + wire.ReadPos(), records)) << c.name;
        // The decoded record starts with a header of its own, whose flags are cleared and whose
        // length is that of the restored body, not of the wire body.
        const PacketHeader r = PacketHeader::Read(records.Data());
        EXPECT_EQ(r.flag, 0) << c.name;
        EXPECT_EQ(r.bodyLen, int(c.body.size())) << c.name;
        EXPECT_EQ(Bytes(records.Data() + PacketHeader::kSize, records.Data() + records.WritePos()), c.body) << c.name;
    }
}

// A server may key a packet with more than the header's four bytes: the rest travels at the end
// of the body, from keyPos on.
TEST(PacketCodecTest, DecodeTakesExtraKeyBytesFromTheBodyEnd) {
    const Bytes plain = Text(40);
    const uint8_t key[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes coded = plain;
    RC6 c;
    c.SetKey(key, 9);
    // Of the 40 bytes, two blocks of 16 are enciphered and the last 8 stay plain. The spare key
    // bytes are appended only afterwards, because the decoder has to read them before it can
    // decipher anything.
    c.EncryptBlocks(coded.data(), int(coded.size()));
    coded.insert(coded.end(), key + 4, key + 9);
    PacketHeader h;
    h.flag = PF_ENCRYPT;
    h.bodyLen = int(coded.size());
    // The body is 45 bytes long with keyPos 40, so the decoder finds 5 key bytes there and joins
    // them to the header's 4 to get the 9-byte key.
    h.keyPos = int(plain.size());
    std::memcpy(h.key, key, 4);
    Bytes packet(PacketHeader::kSize);
    h.Write(packet.data());
    packet.insert(packet.end(), coded.begin(), coded.end());

    PacketDecoder dec;
    MemoryBuffer out;
    ASSERT_TRUE(dec.Decode(packet.data(), out));
    EXPECT_EQ(Bytes(out.Data() + PacketHeader::kSize, out.Data() + out.WritePos()), plain);
}

TEST(PacketCodecTest, UndecodablePacketsLeaveTheRecordsUntouched) {
    PacketDecoder dec;
    MemoryBuffer out;
    // These bytes stand for records already queued; every failure below has to leave them as they
    // are.
    out.Write(Bytes{1, 2, 3});
    auto packet = [](PacketHeader h, const Bytes& body) {
        h.bodyLen = int(body.size());
        Bytes p(PacketHeader::kSize);
        h.Write(p.data());
        p.insert(p.end(), body.begin(), body.end());
        return p;
    };
    // The position 9 lies beyond an 8-byte body, so no key can be formed and the reported length
    // is -1. The next case does yield a length, 44, which is reported so that the two failures can
    // be told apart.
    PacketHeader keyPastBody;
    keyPastBody.flag = PF_ENCRYPT;
    keyPastBody.keyPos = 9;
    EXPECT_FALSE(dec.Decode(packet(keyPastBody, Text(8)).data(), out));
    EXPECT_EQ(dec.BadKeyLength(), -1);

    PacketHeader keyTooLong;  // 4 header bytes + 40 body bytes: more than the cipher's 32
    keyTooLong.flag = PF_ENCRYPT;
    keyTooLong.keyPos = 8;
    EXPECT_FALSE(dec.Decode(packet(keyTooLong, Text(48)).data(), out));
    EXPECT_EQ(dec.BadKeyLength(), 44);

    PacketHeader corrupt;  // a block header claiming more bytes than the block holds
    corrupt.flag = PF_COMPRESS;
    Bytes z(Text(2000).size() + QuickLZ::kOverhead);
    const Bytes text = Text(2000);
    const int n = QuickLZ::Compress(text.data(), int(text.size()), z.data(), int(z.size()));
    z.resize(size_t(n / 2));
    // Damaged compressed data is reported by an exception, unlike the key errors, which return
    // false. A caller has to handle both.
    EXPECT_THROW(dec.Decode(packet(corrupt, z).data(), out), QuickLZError);

    EXPECT_EQ(Contents(out), (Bytes{1, 2, 3}));
}

// A burst of packets grows a queue by doubling, not once per packet (which copies the whole
// queue each time once it is past the buffer's own small steps).
TEST(PacketCodecTest, QueuesGrowGeometrically) {
    MemoryBuffer q(1024);
    const Bytes body = Text(4096);
    std::set<const uint8_t*> arrays;
    PacketHeader h;
    h.bodyLen = int(body.size());
    for (int i = 0; i < 1000; ++i) {
        AppendPacket(q, h, body.data(), h.bodyLen);
        arrays.insert(q.Data());
    }
    EXPECT_EQ(q.Size(), 1000 * (PacketHeader::kSize + 4096));
    // 1000 packets of 4116 bytes make 4116000 bytes. Doubling from 1024 gets there in 12 steps, at
    // 4194304, so 13 arrays are expected and 16 leaves a little slack. Growing once per packet
    // would give far more.
    EXPECT_LE(arrays.size(), 16u);
    // Consumed room at the front is reused before the queue grows.
    q.Read(nullptr, 0, q.Size() - 100);
    const int capacity = q.Capacity();
    // With 100 bytes left, 900 more packets need 3704500 bytes in all. That fits the present
    // capacity only if the room of the consumed packets is taken back.
    for (int i = 0; i < 900; ++i) AppendPacket(q, h, body.data(), h.bodyLen);
    EXPECT_EQ(q.Capacity(), capacity);
    EXPECT_EQ(q.Size(), 100 + 900 * (PacketHeader::kSize + 4096));
}

}  // namespace
}  // namespace vantor::net
