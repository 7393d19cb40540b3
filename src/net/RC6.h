#pragma once
#include <cstdint>

namespace vantor::net {

// RC6-32/20/b block cipher, ECB over the whole 16-byte blocks of a packet body; a tail shorter
// than a block stays in clear. Keyed per packet, but the schedule only runs when the key changes;
// works in place and allocates nothing. ECB blocks are independent, so runs of blocks go through
// a vector kernel picked once from the CPU's features.
class RC6 {
public:
    enum class Kernel { Scalar, Avx2, Avx512 };
    static bool Supported(Kernel k);
    static Kernel BestKernel();  // what EncryptBlocks and DecryptBlocks use
    // The widest kernel this CPU has up to the width cap names ("scalar", "avx2"; anything else,
    // or null, means no cap). BestKernel is the pick for the VANTOR_RC6_KERNEL environment variable.
    static Kernel PickKernel(const char* cap);

    static constexpr int kRounds = 20;
    static constexpr int kTableWords = 2 * kRounds + 4;  // 44
    static constexpr int kKeyWords = 8;
    static constexpr int kMaxKeyLen = kKeyWords * 4;  // 32 bytes
    static constexpr int kBlockSize = 16;
    static constexpr uint32_t P32 = 0xB7E15163u;
    static constexpr uint32_t Q32 = 0x9E3779B9u;

    RC6() = default;

    static uint32_t ROTL(uint32_t x, uint32_t y) { return (x << (y & 31)) | (x >> ((32 - (y & 31)) & 31)); }
    static uint32_t ROTR(uint32_t x, uint32_t y) { return (x >> (y & 31)) | (x << ((32 - (y & 31)) & 31)); }
    static int GetKeyPos(int keyLen) { return (keyLen + 3) / 4; }

    // The key schedule; a no-op when the key is the one already set. A key of 0 or more than 32
    // bytes raises ArgumentError.
    void SetKey(const uint8_t* key, int keyLen);
    void DoEncrypt(const uint32_t* src, uint32_t* dest) const;
    void DoDecrypt(const uint32_t* src, uint32_t* dest) const;

    // Makes a 4-byte key from the engine tick count, stores it in key and keyLen, and enciphers
    // the whole blocks of buffer in place.
    bool Encrypt(uint8_t* buffer, int size, uint8_t* key, int& keyLen);
    // Keys with key[0, keyLen) and deciphers the whole blocks in place. False (buffer untouched)
    // when the key length does not fit the cipher or size is negative.
    bool Decrypt(uint8_t* buffer, int size, const uint8_t* key, int keyLen);

    // Block loops over raw bytes, for a key already set.
    void EncryptBlocks(uint8_t* buffer, int size) const;
    void DecryptBlocks(uint8_t* buffer, int size) const;
    // The same with a given kernel, which must be Supported.
    void EncryptBlocks(uint8_t* buffer, int size, Kernel k) const;
    void DecryptBlocks(uint8_t* buffer, int size, Kernel k) const;

    uint32_t S[kTableWords] = {};
    uint32_t L[kKeyWords] = {};

private:
    uint8_t key_[kMaxKeyLen] = {};
    int keyLen_ = 0;  // 0 until keyed
};

}  // namespace vantor::net
