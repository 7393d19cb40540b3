#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Error.h"
#include "net/RC6.h"

using namespace vantor::net;

namespace {

std::vector<uint8_t> Hex(const std::string& s) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> Pattern(int n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t(i * 37 + 11);
    return v;
}

}  // namespace

// The published RC6-32/20 vectors; bytes as in the paper (words little-endian).
TEST(RC6Test, PublishedVectors) {
    struct Vec {
        const char *key, *plain, *cipher;
    };
    const Vec vecs[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e"},
        {"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18"},
        {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "6cd61bcb190b30384e8a3f168690ae82"},
        {"0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
         "688329d019e505041e52e92af95291d4"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "8f5fbd0510d15fa893fa3fda6e857ec2"},
        {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", "02132435465768798a9bacbdcedfe0f1",
         "c8241816f0d7e48920ad16a1674e5d48"},
    };
    RC6 rc6;
    for (const Vec& v : vecs) {
        const auto key = Hex(v.key);
        auto block = Hex(v.plain);
        rc6.SetKey(key.data(), int(key.size()));
        rc6.EncryptBlocks(block.data(), 16);
        EXPECT_EQ(Hex(v.cipher), block) << v.key;
        rc6.DecryptBlocks(block.data(), 16);
        EXPECT_EQ(Hex(v.plain), block) << v.key;
    }

    // Every kernel this CPU has, over 251 copies of each vector: 128 + 64 + 32 + 16 blocks reach
    // every 512-bit step (eight, four, two groups, one), then 8 the 256-bit one and 3 the scalar
    // rest; alone, the 256-bit kernel takes 7 x 32, 16 and 8. A tail byte stays in clear.
    const RC6::Kernel kernels[] = {RC6::Kernel::Scalar, RC6::Kernel::Avx2, RC6::Kernel::Avx512};
    for (RC6::Kernel k : kernels) {
        if (!RC6::Supported(k)) {
            std::printf("RC6 kernel %d not supported here: not checked\n", int(k));
            continue;
        }
        for (const Vec& v : vecs) {
            const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
            std::vector<uint8_t> buf, want;
            for (int i = 0; i < 251; ++i) buf.insert(buf.end(), plain.begin(), plain.end());
            for (int i = 0; i < 251; ++i) want.insert(want.end(), cipher.begin(), cipher.end());
            buf.push_back(0x5a);
            want.push_back(0x5a);
            rc6.SetKey(key.data(), int(key.size()));
            rc6.EncryptBlocks(buf.data(), int(buf.size()), k);
            EXPECT_EQ(want, buf) << "kernel " << int(k) << " key " << v.key;
            rc6.DecryptBlocks(buf.data(), int(buf.size()), k);
            want = {};
            for (int i = 0; i < 251; ++i) want.insert(want.end(), plain.begin(), plain.end());
            want.push_back(0x5a);
            EXPECT_EQ(want, buf) << "kernel " << int(k) << " key " << v.key;
        }
    }
    EXPECT_TRUE(RC6::Supported(RC6::BestKernel()));
}

// The width cap of VANTOR_RC6_KERNEL: never wider than asked, never a kernel the CPU lacks.
TEST(RC6Test, KernelCapPicksTheWidestAllowedAndSupported) {
    using K = RC6::Kernel;
    const K widest = RC6::Supported(K::Avx512) ? K::Avx512 : RC6::Supported(K::Avx2) ? K::Avx2 : K::Scalar;
    const K upToAvx2 = RC6::Supported(K::Avx2) ? K::Avx2 : K::Scalar;
    const struct {
        const char* cap;
        K want;
    } cases[] = {{nullptr, widest}, {"", widest},       {"avx512", widest},
                 {"AVX2", widest},  {"avx2", upToAvx2}, {"scalar", K::Scalar}};
    for (const auto& c : cases) EXPECT_EQ(c.want, RC6::PickKernel(c.cap)) << (c.cap ? c.cap : "(unset)");
}

// The schedule is skipped for the key already set, and redone for any other one.
TEST(RC6Test, RekeyingOnlyWhenTheKeyChanges) {
    const auto k1 = Hex("0123456789abcdef0112233445566778"), k2 = Hex("00000000000000000000000000000000");
    RC6 a, b;
    a.SetKey(k1.data(), 16);
    a.SetKey(k2.data(), 16);
    b.SetKey(k2.data(), 16);
    EXPECT_EQ(0, std::memcmp(a.S, b.S, sizeof a.S));
    a.SetKey(k2.data(), 4);  // a prefix of the same bytes is another key
    b.SetKey(k2.data(), 4);
    EXPECT_EQ(0, std::memcmp(a.S, b.S, sizeof a.S));
    RC6 fresh;
    fresh.SetKey(k2.data(), 4);
    EXPECT_EQ(0, std::memcmp(a.S, fresh.S, sizeof a.S));
    a.SetKey(k1.data(), 16);
    EXPECT_NE(0, std::memcmp(a.S, fresh.S, sizeof a.S));
}

TEST(RC6Test, OnlyWholeBlocksAreEnciphered) {
    RC6 rc6;
    uint8_t key[4];
    int keyLen = 0;

    auto b15 = Pattern(15);
    rc6.Encrypt(b15.data(), 15, key, keyLen);
    EXPECT_EQ(4, keyLen);
    EXPECT_EQ(Pattern(15), b15);

    const auto plain = Pattern(33);
    auto b33 = plain;
    rc6.Encrypt(b33.data(), 33, key, keyLen);
    EXPECT_EQ(plain[32], b33[32]);
    EXPECT_NE(std::vector<uint8_t>(plain.begin(), plain.begin() + 16),
              std::vector<uint8_t>(b33.begin(), b33.begin() + 16));
    EXPECT_NE(std::vector<uint8_t>(plain.begin() + 16, plain.begin() + 32),
              std::vector<uint8_t>(b33.begin() + 16, b33.begin() + 32));

    // The receiving side re-keys from the header's bytes and restores the body exactly.
    RC6 recv;
    ASSERT_TRUE(recv.Decrypt(b33.data(), 33, key, keyLen));
    EXPECT_EQ(plain, b33);
}

TEST(RC6Test, KeyLengthLimits) {
    RC6 rc6;
    const auto key = Pattern(36);
    EXPECT_THROW(rc6.SetKey(key.data(), 0), vantor::ArgumentError);
    EXPECT_THROW(rc6.SetKey(key.data(), 33), vantor::ArgumentError);
    EXPECT_NO_THROW(rc6.SetKey(key.data(), 32));
    EXPECT_NO_THROW(rc6.SetKey(key.data(), 5));  // a partial last word

    // A received key of 4 header bytes and 32 body bytes does not fit: refused, body untouched.
    auto body = Pattern(48);
    EXPECT_FALSE(rc6.Decrypt(body.data(), 48, key.data(), 36));
    EXPECT_FALSE(rc6.Decrypt(body.data(), -1, key.data(), 8));
    EXPECT_EQ(Pattern(48), body);

    // Long received keys (header bytes plus body key material) work end to end.
    rc6.SetKey(key.data(), 20);
    rc6.EncryptBlocks(body.data(), 48);
    ASSERT_TRUE(RC6().Decrypt(body.data(), 48, key.data(), 20));
    EXPECT_EQ(Pattern(48), body);
}

TEST(RC6Test, Rotations) {
    EXPECT_EQ(0x00000003u, RC6::ROTL(0x80000001u, 1));
    EXPECT_EQ(0x80000001u, RC6::ROTL(0x80000001u, 32));
    EXPECT_EQ(0xC0000000u, RC6::ROTR(0x80000001u, 33));
    EXPECT_EQ(2, RC6::GetKeyPos(5));
}
