/*
 * Pins down the packet header: its byte layout, its length limits, and the decision CheckHeader
 * takes for a packet given the last accepted sequence number. Packets are built as bytes inside a
 * larger buffer and checked with a recording host, so a test sees both the result code and the
 * callbacks made on the way. The remaining tests cover the key lookup, the ping and pong bodies,
 * and the local records that carry a flag and a datum through the same queue format as ordinary
 * packets.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/log/Log.h"
#include "net/ErrorLog.h"
#include "net/PacketHeader.h"

using namespace vantor::net;
using vantor::CoreFoundation::Log;

namespace {

// Records what CheckHeader passes on, so a test can tell a packet that was consumed with an effect
// from one that was merely dropped. bundleOk is the answer given for the next resend bundles.
struct Host : IPacketHeaderHost {
    std::vector<uint64_t> sessionKeys, reuseRsps;
    std::vector<int> bundles;
    bool bundleOk = true;
    void OnSessionKey(uint64_t k) override { sessionKeys.push_back(k); }
    void OnReuseSessionRsp(uint64_t k) override { reuseRsps.push_back(k); }
    bool UnpackResendBundle(const uint8_t*, int len) override {
        bundles.push_back(len);
        return bundleOk;
    }
};

// One packet (header then body) at offset 3 of a buffer, as the framing loop sees it.
struct Packet {
    // Kept apart from the bytes, so a test can change a header field after the packet was built
    // and make it disagree with the buffer.
    PacketHeader header;
    std::vector<uint8_t> bytes;
    Packet(uint8_t flag, uint16_t seqNo, std::vector<uint8_t> body) {
        header.flag = flag;
        header.seqNo = seqNo;
        header.bodyLen = int32_t(body.size());
        // Three filler bytes put the packet at a non-zero offset, so reading from the start of the
        // buffer would yield 0xAA instead of header data.
        bytes.assign(3, 0xAA);
        bytes.resize(3 + PacketHeader::kSize);
        header.Write(bytes.data() + 3);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    uint8_t Check(uint16_t base, IPacketHeaderHost& host) const {
        return CheckHeader(header, bytes.data(), int(bytes.size()), 3, base, host);
    }
};

std::vector<uint8_t> U64(uint64_t v) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    return b;
}

class PacketHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        lines = std::make_shared<ErrorLog>();
        // The log handler is global, so each test installs a fresh one and starts with an empty
        // error list.
        Log::SetLogHandler(lines);
    }
    std::shared_ptr<ErrorLog> lines;
    Host host;
};

}  // namespace

TEST_F(PacketHeaderTest, LayoutIsTwentyLittleEndianBytes) {
    PacketHeader h;
    h.bodyLen = 0x01020304;
    h.seqNo = 0x0506;
    h.flag = 0x83;
    h.keyPos = 0x0708090a;
    h.key[0] = 0xb1, h.key[3] = 0xb4;
    uint8_t raw[PacketHeader::kSize];
    h.Write(raw);
    // In order: length in bytes 0 to 3, number in 4 and 5, flags in 6, five zero bytes, keyPos in
    // 12 to 15, key in 16 to 19. Each number has its lowest byte first, so 0x0506 appears as 6, 5.
    const uint8_t expect[] = {4, 3, 2, 1, 6, 5, 0x83, 0, 0, 0, 0, 0, 0x0a, 9, 8, 7, 0xb1, 0, 0, 0xb4};
    EXPECT_EQ(0, memcmp(raw, expect, sizeof expect));
    const PacketHeader back = PacketHeader::Read(raw);
    EXPECT_EQ(back.bodyLen, h.bodyLen);
    EXPECT_EQ(back.keyPos, h.keyPos);
    EXPECT_TRUE(back.NeedCompress());
    EXPECT_TRUE(back.NeedEncrypt());
}

TEST_F(PacketHeaderTest, BodyLengthBounds) {
    PacketHeader h;
    for (auto [len, want] :
         std::vector<std::pair<int, int>>{{0, 0}, {1048576, 0}, {1048577, 2}, {-1, 2}, {INT32_MIN, 2}}) {
        // The largest body is 1048576 bytes, inclusive. One byte more and any negative length give
        // the same code, 2.
        h.bodyLen = len;
        EXPECT_EQ(want, h.CheckHeaderBase()) << len;
    }
    // A header that claims more body than the buffer holds is refused, not read past.
    Packet p(0, 8, {1, 2, 3});
    // The buffer holds 3 + 20 + 3 = 26 bytes and a body of 4 would need 27. Number 8 after base 7
    // is in order, so the length alone causes the refusal.
    p.header.bodyLen = 4;
    EXPECT_EQ(HCR_BAD_LENGTH, p.Check(7, host));
    p.header.bodyLen = -5;
    EXPECT_EQ(HCR_BAD_LENGTH, p.Check(7, host));
}

TEST_F(PacketHeaderTest, SequenceCheck) {
    // base is the last number accepted and the next one due is base + 1, wrapping at 16 bits:
    // after 65535 comes 0. Older numbers are consumed silently, since a resend may repeat them.
    struct Case {
        uint16_t base, seq;
        uint8_t want;
    };
    for (const Case& c : std::vector<Case>{{7, 8, HCR_OK},
                                           {7, 7, HCR_CONSUMED},
                                           {7, 3, HCR_CONSUMED},
                                           {65535, 0, HCR_OK},
                                           {0, 65535, HCR_CONSUMED}}) {  // a duplicate from before the wrap
        EXPECT_EQ(c.want, Packet(PF_ENCRYPT, c.seq, {1, 2}).Check(c.base, host)) << c.base << " " << c.seq;
    }
    EXPECT_TRUE(lines->errors.empty());
    EXPECT_EQ(HCR_SEQ_GAP, Packet(0, 9, {1, 2, 3}).Check(7, host));
    ASSERT_EQ(1u, lines->errors.size());
    // The text names the body length 3, the number received 9 and the number due 8, and is
    // compared as a whole.
    EXPECT_EQ("!!!包错误:/n 长度: 3 /n 序列号:9 ,正确序号:8 /n", lines->errors[0]);
    // After 65534 the number due is 65535, so 0 skips one packet even though it is the smaller
    // value.
    EXPECT_EQ(HCR_SEQ_GAP, Packet(0, 0, {}).Check(65534, host));  // a gap across the wrap
}

TEST_F(PacketHeaderTest, LinkControlPacketsAreConsumedWhateverTheirNumber) {
    // As an ordinary packet, 999 after base 7 would be a gap. The control flags are looked at
    // first, so the number plays no part.
    EXPECT_EQ(HCR_CONSUMED, Packet(PF_SESSION_KEY, 999, U64(0x1122334455667788ull)).Check(7, host));
    EXPECT_EQ(HCR_CONSUMED, Packet(PF_REUSE_RSP, 0, U64(42)).Check(7, host));
    EXPECT_EQ(std::vector<uint64_t>{0x1122334455667788ull}, host.sessionKeys);
    EXPECT_EQ(std::vector<uint64_t>{42}, host.reuseRsps);

    // Short control bodies would be read past their end: refused as undecodable.
    EXPECT_EQ(HCR_UNDECODABLE, Packet(PF_SESSION_KEY, 0, {1, 2, 3, 4, 5, 6, 7}).Check(7, host));
    EXPECT_EQ(HCR_UNDECODABLE, Packet(PF_REUSE_RSP, 0, {}).Check(7, host));
    EXPECT_EQ(1u, host.sessionKeys.size());
    EXPECT_EQ(1u, host.reuseRsps.size());

    EXPECT_EQ(HCR_CONSUMED, Packet(PF_RESEND | PF_COMPRESS, 0, {9, 9, 9}).Check(7, host));
    EXPECT_EQ(HCR_CONSUMED, Packet(PF_RESEND, 0, {}).Check(7, host));  // empty bundle: nothing to unpack
    EXPECT_EQ(std::vector<int>{3}, host.bundles);
    host.bundleOk = false;
    // A bundle the host cannot unpack gets its own code. Neither this nor the refusals above write
    // to the error log, unlike a sequence gap.
    EXPECT_EQ(HCR_BAD_RESEND, Packet(PF_RESEND, 0, {1}).Check(7, host));
    EXPECT_TRUE(lines->errors.empty());
}

TEST_F(PacketHeaderTest, GetKey) {
    std::vector<uint8_t> body(400);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i);
    uint8_t keyOut[256] = {};
    PacketHeader h;
    h.key[0] = 0xA0, h.key[1] = 0xA1, h.key[2] = 0xA2, h.key[3] = 0xA3;

    int size = 100;
    // With keyPos 0 the key is just the header's four bytes and the body size stays as it was.
    EXPECT_EQ(4, h.GetKey(body.data(), size, keyOut, 256));
    EXPECT_EQ(100, size);
    EXPECT_EQ(0xA3, keyOut[3]);

    h.keyPos = 90;
    // size goes both ways: bytes 90 to 99 are taken as key, giving 4 + 10 = 14, and the size drops
    // to 90 so that they are not treated as body.
    EXPECT_EQ(14, h.GetKey(body.data(), size, keyOut, 256));
    EXPECT_EQ(90, size);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(90 + i, keyOut[4 + i]);

    // The first pair asks for 4 + 300 = 304 key bytes where the array holds 256; the others point
    // before and past the body. A failure leaves size unchanged, so the caller still knows the
    // real length.
    for (auto [keyPos, bodySize] : std::vector<std::pair<int, int>>{{100, 400}, {-1, 100}, {101, 100}}) {
        h.keyPos = keyPos;
        size = bodySize;
        EXPECT_EQ(-1, h.GetKey(body.data(), size, keyOut, 256)) << keyPos;
        EXPECT_EQ(bodySize, size);
    }
    h.keyPos = 0;
    EXPECT_EQ(-1, h.GetKey(nullptr, size, keyOut, 256));
    EXPECT_EQ(-1, h.GetKey(body.data(), size, keyOut, 3));
    // The key may not outgrow the caller's array either.
    h.keyPos = 90;
    size = 100;
    // 14 bytes are needed and 13 are offered, one short of the call that succeeded above.
    EXPECT_EQ(-1, h.GetKey(body.data(), size, keyOut, 13));
}

TEST_F(PacketHeaderTest, PingAndPongAreEightByteBodiesOnly) {
    // Ping and pong differ only in their first byte, so both that byte and the exact length of 8
    // have to be compared.
    const std::vector<uint8_t> ping = {0xff, 0xcc, 0xce, 0xec, 1, 0, 0, 0};
    const std::vector<uint8_t> pong = {0xfe, 0xcc, 0xce, 0xec, 1, 0, 0, 0};
    EXPECT_TRUE(IsPingBody(ping.data(), 8));
    EXPECT_FALSE(IsPongBody(ping.data(), 8));
    EXPECT_TRUE(IsPongBody(pong.data(), 8));
    EXPECT_FALSE(IsPingBody(ping.data(), 7));
    std::vector<uint8_t> longer = ping;
    longer.push_back(0);
    EXPECT_FALSE(IsPingBody(longer.data(), 9));
}

TEST_F(PacketHeaderTest, LocalFlagPacketRecord) {
    uint8_t rec[kFlagPacketRecordSize];
    WriteFlagPacketRecord(4, 0x0102030405060708ull, rec);
    // A normal 20-byte header with length 9 and 0xFE in the flag byte, then the type and the
    // 8-byte datum, lowest byte first.
    const uint8_t expect[] = {9, 0, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(0, memcmp(rec, expect, sizeof expect));
    uint8_t type = 0;
    uint64_t datum = 0;
    ASSERT_TRUE(ReadFlagPacketRecord(rec, sizeof rec, type, datum));
    EXPECT_EQ(4, type);
    EXPECT_EQ(0x0102030405060708ull, datum);
    EXPECT_FALSE(ReadFlagPacketRecord(rec, sizeof rec - 1, type, datum));
    // Byte 6 is the flag byte. Ordinary processed records carry 0 there, which is how a reader of
    // the queue tells the two apart.
    rec[6] = 0;  // an ordinary processed record is not a flag packet
    EXPECT_FALSE(ReadFlagPacketRecord(rec, sizeof rec, type, datum));
    EXPECT_EQ(0, ProcessedRecordHeader(77).flag);
}
