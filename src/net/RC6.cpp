#include "net/RC6.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Error.h"
#include "engine/runtime/Time.h"

namespace vantor::net {

void RC6::SetKey(const uint8_t* key, int keyLen) {
    if (key == nullptr || keyLen <= 0 || keyLen > kMaxKeyLen)
        throw ArgumentError("RC6: key length out of range (1 to 32 bytes)");
    const int c = GetKeyPos(keyLen);
    L[c - 1] = 0;
    for (int i = keyLen - 1; i >= 0; --i) L[i / 4] = (L[i / 4] << 8) + key[i];

    S[0] = P32;
    for (int i = 1; i < kTableWords; ++i) S[i] = S[i - 1] + Q32;

    uint32_t A = 0, B = 0;
    int i = 0, j = 0;
    for (int s = 3 * std::max(c, kTableWords); s > 0; --s) {
        A = S[i] = ROTL(S[i] + A + B, 3);
        B = L[j] = ROTL(L[j] + A + B, A + B);
        i = (i + 1) % kTableWords;
        j = (j + 1) % c;
    }
}

void RC6::DoEncrypt(const uint32_t* src, uint32_t* dest) const {
    uint32_t A = src[0], B = src[1] + S[0], C = src[2], D = src[3] + S[1];
    for (int r = 1; r <= kRounds; ++r) {
        const uint32_t t = ROTL(B * (2 * B + 1), 5);
        const uint32_t u = ROTL(D * (2 * D + 1), 5);
        A = ROTL(A ^ t, u) + S[2 * r];
        C = ROTL(C ^ u, t) + S[2 * r + 1];
        const uint32_t a = A;
        A = B, B = C, C = D, D = a;
    }
    dest[0] = A + S[2 * kRounds + 2];
    dest[1] = B;
    dest[2] = C + S[2 * kRounds + 3];
    dest[3] = D;
}

void RC6::DoDecrypt(const uint32_t* src, uint32_t* dest) const {
    uint32_t A = src[0] - S[2 * kRounds + 2], B = src[1], C = src[2] - S[2 * kRounds + 3], D = src[3];
    for (int r = kRounds; r >= 1; --r) {
        const uint32_t d = D;
        D = C, C = B, B = A, A = d;
        const uint32_t u = ROTL(D * (2 * D + 1), 5);
        const uint32_t t = ROTL(B * (2 * B + 1), 5);
        C = ROTR(C - S[2 * r + 1], t) ^ u;
        A = ROTR(A - S[2 * r], u) ^ t;
    }
    dest[0] = A;
    dest[1] = B - S[0];
    dest[2] = C;
    dest[3] = D - S[1];
}

// Bodies are arbitrary byte arrays: go through memcpy, never a cast, for the word loads.
void RC6::EncryptBlocks(uint8_t* buffer, int size) const {
    uint32_t w[4];
    for (int n = size / kBlockSize; n > 0; --n, buffer += kBlockSize) {
        std::memcpy(w, buffer, kBlockSize);
        DoEncrypt(w, w);
        std::memcpy(buffer, w, kBlockSize);
    }
}

void RC6::DecryptBlocks(uint8_t* buffer, int size) const {
    uint32_t w[4];
    for (int n = size / kBlockSize; n > 0; --n, buffer += kBlockSize) {
        std::memcpy(w, buffer, kBlockSize);
        DoDecrypt(w, w);
        std::memcpy(buffer, w, kBlockSize);
    }
}

bool RC6::Encrypt(uint8_t* buffer, int size, uint8_t* key, int& keyLen) {
    const uint32_t tick = engine::Time::TickCount();
    std::memcpy(key, &tick, 4);
    keyLen = 4;
    SetKey(key, 4);
    if (buffer != nullptr && size > 0) EncryptBlocks(buffer, size);
    return true;
}

bool RC6::Decrypt(uint8_t* buffer, int size, const uint8_t* key, int keyLen) {
    if (key == nullptr || keyLen <= 0 || keyLen > kMaxKeyLen || size < 0) return false;
    SetKey(key, keyLen);
    if (buffer != nullptr) DecryptBlocks(buffer, size);
    return true;
}

}  // namespace vantor::net
