#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/QuickLZ.h"

using namespace vantor::net;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

Bytes LzText(size_t n) {
    static const std::string words[] = {"player ", "move ",          "attack ",    "hp=100 ",
                                        "mp=42 ",  "scene/city_01 ", "{\"id\":7} "};
    std::mt19937 rng(5);
    Bytes b;
    while (b.size() < n) {
        const std::string& w = words[rng() % 7];
        b.insert(b.end(), w.begin(), w.end());
    }
    b.resize(n);
    return b;
}

// Structured binary records: small integers, repeated floats, runs.
Bytes Records(size_t n) {
    Bytes b;
    for (uint32_t i = 0; b.size() < n; ++i) {
        const uint32_t rec[6] = {i, i * 3, 0x3f800000u, 0, 0xffffffffu, i & 7};
        b.insert(b.end(), reinterpret_cast<const uint8_t*>(rec), reinterpret_cast<const uint8_t*>(rec) + sizeof rec);
    }
    b.resize(n);
    return b;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

int CompressInto(const Bytes& in, Bytes& block) {
    block.assign(in.size() + QuickLZ::kOverhead, 0xCD);
    const int n = QuickLZ::Compress(in, 0, int(in.size()), block, 0);
    block.resize(size_t(n));
    return n;
}

Bytes Decompress(const Bytes& block) {
    Bytes out(size_t(QuickLZ::GetUncompressedLength(block, 0)));
    EXPECT_EQ(int(out.size()), QuickLZ::Decompress(block, 0, int(block.size()), out, 0));
    return out;
}

}  // namespace

TEST(QuickLZTest, RoundTripsMixedCorpus) {
    std::vector<Bytes> corpus = {LzText(513),
                                 LzText(20000),
                                 Records(4096),
                                 Records(100000),
                                 Bytes(70000, 0),
                                 Bytes(1000, 'a'),
                                 Str("abcabcabcabcabcabcabcabcabcXabcabc")};
    // Mixed: compressible text with random stretches and long runs in between.
    Bytes mixed = LzText(3000);
    for (int k = 0; k < 5; ++k) {
        auto r = Random(300, uint32_t(k));
        mixed.insert(mixed.end(), r.begin(), r.end());
        mixed.insert(mixed.end(), 700, uint8_t(k));
        auto t = LzText(900 + size_t(k));
        mixed.insert(mixed.end(), t.begin(), t.end());
    }
    corpus.push_back(mixed);
    // Repeats of every short period (the decoder's overlapping, 8- and 16-byte match copies),
    // ending at every distance from the exact-size destination's end. A period of two never
    // compresses at level 1: the last copy of its three bytes is always two back, too close.
    for (size_t period = 1; period <= 24; period += period == 1 ? 2 : 1)
        for (size_t n : {period * 4 + 30, period * 5 + 31, size_t(600) + period}) {
            const Bytes unit = Random(period, uint32_t(period));
            Bytes b = Random(5, 99);
            while (b.size() < n) b.push_back(unit[b.size() % period]);
            corpus.push_back(b);
        }
    // Every short length: the literal-only tail and the last-match boundary.
    for (size_t n = 1; n <= 40; ++n) corpus.push_back(LzText(n));
    for (size_t n = 1; n <= 40; ++n) corpus.push_back(Bytes(n, 0));

    for (size_t i = 0; i < corpus.size(); ++i) {
        const Bytes& in = corpus[i];
        Bytes block;
        const int n = CompressInto(in, block);
        ASSERT_GT(n, 0) << "corpus " << i;
        EXPECT_EQ(9, QuickLZ::GetHeaderLen(block, 0));
        EXPECT_EQ(0x47, block[0]);
        EXPECT_EQ(in, Decompress(block)) << "corpus " << i << " size " << in.size();
    }
}

TEST(QuickLZTest, PublishedEdgeCases) {
    Bytes block;
    const int z = CompressInto(Bytes(600, 0), block);
    ASSERT_GT(z, 0);
    EXPECT_LT(z, 60);
    EXPECT_EQ(0x47, block[0]);
    EXPECT_EQ(z, QuickLZ::GetCompressedLength(block.data(), z));
    EXPECT_EQ(600, QuickLZ::GetUncompressedLength(block, 0));
    EXPECT_EQ(Bytes(600, 0), Decompress(block));

    EXPECT_EQ(0, CompressInto(Random(1000, 1), block));
    EXPECT_EQ(0, CompressInto(Bytes(), block));

    const Bytes five = Str("hello");
    ASSERT_EQ(18, CompressInto(five, block));  // 9 header + 4 control word + 5 literals
    EXPECT_EQ(five, Decompress(block));
}

TEST(QuickLZTest, CompressesAtAnOffsetAndChecksRanges) {
    const Bytes in = LzText(2000);
    // Sized once: inserting after the ten bytes makes GCC 12 report a false -Warray-bounds.
    Bytes src(10 + in.size(), 0);
    std::copy(in.begin(), in.end(), src.begin() + 10);
    Bytes dst(5 + in.size() + QuickLZ::kOverhead);
    const int n = QuickLZ::Compress(src, 10, int(in.size()), dst, 5);
    ASSERT_GT(n, 0);
    Bytes out(in.size() + 3);
    EXPECT_EQ(int(in.size()), QuickLZ::Decompress(dst, 5, n, out, 3));
    EXPECT_EQ(in, Bytes(out.begin() + 3, out.end()));

    Bytes small(in.size() + QuickLZ::kOverhead - 1);
    EXPECT_THROW(QuickLZ::Compress(in, 0, int(in.size()), small, 0), vantor::ArgumentError);
    EXPECT_THROW(QuickLZ::Compress(in, 1, int(in.size()), dst, 0), vantor::ArgumentError);
    Bytes tiny(in.size() - 1);
    EXPECT_THROW(QuickLZ::Decompress(dst, 5, n, tiny, 0), QuickLZError);
}

TEST(QuickLZTest, OnlyLevelsOneAndThree) {
    Bytes block;
    QuickLZ::CompressLevel() = 2;
    EXPECT_THROW(CompressInto(LzText(100), block), vantor::ArgumentError);
    QuickLZ::CompressLevel() = 3;  // accepted; the block is still written in the level-1 format
    ASSERT_GT(CompressInto(LzText(1000), block), 0);
    QuickLZ::CompressLevel() = 1;
    EXPECT_EQ(LzText(1000), Decompress(block));

    block[0] = (block[0] & ~0x0C) | (2 << 2);
    Bytes out(1000);
    EXPECT_THROW(QuickLZ::Decompress(block, 0, int(block.size()), out, 0), vantor::ArgumentError);
}

TEST(QuickLZTest, HandBuiltBlocks) {
    const Bytes data = Str("stored as is!");
    // Stored, long header: flags 0x46, block length, data length, then the bytes.
    Bytes stored = {0x46, 22, 0, 0, 0, 13, 0, 0, 0};
    stored.insert(stored.end(), data.begin(), data.end());
    EXPECT_EQ(data, Decompress(stored));
    // Stored, short header.
    Bytes shortStored = {0x44, 16, 13};
    shortStored.insert(shortStored.end(), data.begin(), data.end());
    EXPECT_EQ(3, QuickLZ::GetHeaderLen(shortStored, 0));
    EXPECT_EQ(data, Decompress(shortStored));

    // Level 1, short header: "abcd", a match of 8 found through the hash of "abc", 8 tail literals.
    const uint32_t abc = 'a' | 'b' << 8 | 'c' << 16;
    const uint32_t hash = ((abc >> 12) ^ abc) & 0xfff;
    Bytes l1 = {0x45, 21, 20, 0x10, 0, 0, 0x80, 'a', 'b', 'c', 'd', uint8_t((hash << 4) | 6), uint8_t(hash >> 4)};
    for (char c : std::string("efghijkl")) l1.push_back(uint8_t(c));
    EXPECT_EQ(Str("abcdabcdabcdefghijkl"), Decompress(l1));

    // Level 3, long header: five literals, then one match in each of the five encodings.
    Bytes l3 = {0x4F, 38,   0,    0,   0, 89, 0, 0, 0, 0xE0, 0x03, 0, 0x80, 'a', 'b', 'c', 'd', 'e',
                0x14,  // len 3, offset 5 (one byte)
                0x21, 0x00,  // len 3, offset 8 (two bytes)
                0xDE, 0x00,  // len 10, offset 3
                0xCB, 0x0A, 0x00,  // len 20, offset 21
                0x83, 0x92, 0x14, 0x00};  // len 40, offset 41
    for (char c : std::string("12345678")) l3.push_back(uint8_t(c));
    std::string want = "abcdeabcabcabcabcabca";
    want += want.substr(0, 20);
    want += want.substr(0, 40);
    want += "12345678";
    EXPECT_EQ(Str(want), Decompress(l3));
}

TEST(QuickLZTest, HostileBlocksAreRefused) {
    Bytes out(4096);
    auto refuse = [&](Bytes block, int cap = 4096) {
        EXPECT_THROW(QuickLZ::Decompress(block.data(), int(block.size()), out.data(), cap), QuickLZError);
    };
    refuse({});
    refuse({0x47, 9, 0, 0});  // header cut short
    refuse({0x46, 9, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4});  // stored block longer than its block length
    refuse({0x46, 13, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3});  // block length beyond the data
    refuse({0x47, 13, 0, 0, 0, 0, 0x10, 0, 0, 1, 2, 3, 4});  // 1 MiB decompressed into a 4 KiB buffer
    refuse({0x47, 13, 0, 0, 0, 4, 0, 0, 0x80, 0});  // stream ends early
    // A level-1 match before any position was hashed, and a level-3 match reaching before the data.
    refuse(
        {0x47, 30, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0x80, 0x16, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    refuse(
        {0x4F, 30, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0x80, 0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    refuse(
        {0x4F, 30, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0x80, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

    // The table outlives the call: a match whose hash only an earlier block set refers to nothing
    // in this one. Four literals "abcd", then a match through the hash of "xyz", 13 tail literals.
    EXPECT_EQ(LzText(500), Decompress([&] {
                  Bytes b;
                  CompressInto(LzText(500), b);
                  return b;
              }()));
    Bytes xyzFirst = Str("xyzxyzxyzxyz0123456789");
    Bytes earlier;
    CompressInto(xyzFirst, earlier);
    EXPECT_EQ(xyzFirst, Decompress(earlier));
    const uint32_t xyz = 'x' | 'y' << 8 | 'z' << 16;
    const uint32_t xyzHash = ((xyz >> 12) ^ xyz) & 0xfff;
    Bytes stale = {0x47,
                   32,
                   0,
                   0,
                   0,
                   20,
                   0,
                   0,
                   0,
                   0x10,
                   0,
                   0,
                   0x80,
                   'a',
                   'b',
                   'c',
                   'd',
                   uint8_t((xyzHash << 4) | 1),
                   uint8_t(xyzHash >> 4)};
    for (char c : std::string("efghijklmnopq")) stale.push_back(uint8_t(c));
    stale[1] = uint8_t(stale.size());
    refuse(stale);

    // The size cap is a setting.
    const int saved = QuickLZ::MaxDecompressedSize();
    QuickLZ::MaxDecompressedSize() = 100;
    Bytes block;
    CompressInto(LzText(101), block);
    refuse(block);
    EXPECT_THROW(QuickLZ::GetUncompressedLength(block, 0), QuickLZError);
    QuickLZ::MaxDecompressedSize() = saved;

    // Mutated and truncated valid blocks either decode or throw; never touch memory they do not own.
    CompressInto(LzText(3000), block);
    std::mt19937 rng(9);
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = block;
        for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) bad[rng() % bad.size()] = uint8_t(rng());
        if (round % 3 == 0) bad.resize(rng() % bad.size());
        try {
            QuickLZ::Decompress(bad.data(), int(bad.size()), out.data(), int(out.size()));
        } catch (const vantor::Error&) {}
    }
}

// The blocks are a wire format: a digest of the compressed bytes over a varied corpus pins them,
// so a faster compressor must still choose exactly the same matches and literals.
TEST(QuickLZTest, CompressedBytesAreStable) {
    std::vector<Bytes> corpus = {LzText(513),     LzText(20000),   Records(4096),
                                 Records(100000), Bytes(70000, 0), Random(5000, 3)};
    Bytes mixed = LzText(3000);
    for (int k = 0; k < 5; ++k) {
        auto r = Random(300, uint32_t(k));
        mixed.insert(mixed.end(), r.begin(), r.end());
        mixed.insert(mixed.end(), 700, uint8_t(k));
    }
    corpus.push_back(mixed);
    for (size_t n = 1; n <= 300; n += 7) corpus.push_back(LzText(n));
    uint64_t digest = 1469598103934665603ull;
    size_t total = 0;
    for (const Bytes& in : corpus) {
        Bytes block;
        const int n = CompressInto(in, block);
        total += size_t(n);
        for (uint8_t b : block) digest = (digest ^ b) * 1099511628211ull;
        digest = (digest ^ uint64_t(n)) * 1099511628211ull;
    }
    EXPECT_EQ(49254u, total);
    EXPECT_EQ(8114102850494054336ull, digest);
}
