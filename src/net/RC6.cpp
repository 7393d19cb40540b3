/*
 * Encrypts and decrypts buffers in place with the RC6 block cipher, each 16-byte block on its own,
 * so that many can go through the rounds at once. SetKey turns a key into the table S, which the
 * scalar rounds and the AVX2 and AVX-512 kernels then read. Encrypt and Decrypt set the key and
 * hand the buffer to EncryptBlocks or DecryptBlocks, which take the widest kernel the CPU and an
 * environment variable permit and leave the rest to narrower code. Every width must give the same
 * bytes, so a change to the rounds belongs in the scalar functions and the kernel macro alike.
 */
#include "net/RC6.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiles in the vector kernels. Without it RunKernels receives null kernel pointers, does not
// call them and leaves every block to the scalar code.
#define VANTOR_RC6_X86 1
#endif

#include "engine/core/Error.h"
#include "engine/runtime/Time.h"

namespace vantor::net {

// Rebuilds S from the key in three steps: pack the bytes into L, fill S from constants, then mix
// the two. It rewrites members that the const block functions read, so one object must not change
// keys while another thread is using it.
void RC6::SetKey(const uint8_t* key, int keyLen) {
    // Runs before anything is written, so a rejected key leaves the previous key and its table in
    // force.
    if (key == nullptr || keyLen <= 0 || keyLen > kMaxKeyLen)
        throw ArgumentError("RC6: key length out of range (1 to 32 bytes)");
    // The same key again would produce the same S, so the expansion is skipped. The length is
    // compared first: a key that is merely a prefix of the stored one is a different key.
    if (keyLen == keyLen_ && std::memcmp(key, key_, size_t(keyLen)) == 0) return;
    const int c = GetKeyPos(keyLen);
    // L keeps its contents from the previous key. A word that receives four bytes has its old bits
    // shifted out by the loop below, but a partly filled one would not, so the last word starts
    // from zero.
    L[c - 1] = 0;
    // Walking down from the last byte makes the lowest-numbered byte of each word its least
    // significant one, whatever the host's byte order: the bytes 01 02 03 04 give L[0] =
    // 0x04030201.
    for (int i = keyLen - 1; i >= 0; --i) L[i / 4] = (L[i / 4] << 8) + key[i];

    // The mixing below works on S in place, so the table has to be refilled from the constants for
    // each new key. The fill makes S[i] equal to P32 + i * Q32, modulo 2^32.
    S[0] = P32;
    for (int i = 1; i < kTableWords; ++i) S[i] = S[i - 1] + Q32;

    uint32_t A = 0, B = 0;
    int i = 0, j = 0;
    // Goes over the longer of the two arrays three times while the shorter one wraps around more
    // often. A and B carry each result into the next step, so the order of the two assignments and
    // of the index updates is part of the key schedule.
    for (int s = 3 * std::max(c, kTableWords); s > 0; --s) {
        A = S[i] = ROTL(S[i] + A + B, 3);
        B = L[j] = ROTL(L[j] + A + B, A + B);
        if (++i == kTableWords) i = 0;
        if (++j == c) j = 0;
    }
    // Recorded only once S is complete, so that the early return above matches a key only when S
    // really belongs to it.
    std::memcpy(key_, key, size_t(keyLen));
    keyLen_ = keyLen;
}

void RC6::DoEncrypt(const uint32_t* src, uint32_t* dest) const {
    // All four words are read into locals before dest is written, so src and dest may be the same
    // array, as EncryptScalar relies on.
    uint32_t A = src[0], B = src[1] + S[0], C = src[2], D = src[3] + S[1];
    for (int r = 1; r <= kRounds; ++r) {
        // The product wraps modulo 2^32. For B = 0x80000000, 2 * B + 1 wraps to 1, the product is
        // 0x80000000 and rotating it by 5 gives t = 16.
        const uint32_t t = ROTL(B * (2 * B + 1), 5);
        const uint32_t u = ROTL(D * (2 * D + 1), 5);
        // The two halves cross over: A is mixed with t but rotated by u, and C is mixed with u but
        // rotated by t. With t = 16 from the example above, C is rotated by 16 places. B and D
        // stay unchanged in the round, which is what lets DoDecrypt compute t and u again.
        A = ROTL(A ^ t, u) + S[2 * r];
        C = ROTL(C ^ u, t) + S[2 * r + 1];
        const uint32_t a = A;
        // Moves every word one place along, so that the two words just changed become the B and D
        // that drive the next round.
        A = B, B = C, C = D, D = a;
    }
    // After the last move A and C hold the words that the final round did not change, so they get
    // their own key words here.
    dest[0] = A + S[2 * kRounds + 2];
    dest[1] = B;
    dest[2] = C + S[2 * kRounds + 3];
    dest[3] = D;
}

void RC6::DoDecrypt(const uint32_t* src, uint32_t* dest) const {
    // Takes off the additions DoEncrypt made last; from here on each of its steps is undone in
    // reverse order.
    uint32_t A = src[0] - S[2 * kRounds + 2], B = src[1], C = src[2] - S[2 * kRounds + 3], D = src[3];
    for (int r = kRounds; r >= 1; --r) {
        const uint32_t d = D;
        // The move ended the encryption round, so it has to be undone before the arithmetic. It
        // puts B and D back to the values from which that round computed t and u.
        D = C, C = B, B = A, A = d;
        const uint32_t u = ROTL(D * (2 * D + 1), 5);
        const uint32_t t = ROTL(B * (2 * B + 1), 5);
        // Subtract, rotate right, then XOR: the exact reverse of XOR, rotate left, add. The key
        // words are those of the same round, which is why r counts down.
        C = ROTR(C - S[2 * r + 1], t) ^ u;
        A = ROTR(A - S[2 * r], u) ^ t;
    }
    dest[0] = A;
    // S[0] and S[1] were added before the first round, so they come off last.
    dest[1] = B - S[0];
    dest[2] = C;
    dest[3] = D - S[1];
}

namespace {

// Bodies are arbitrary byte arrays: go through memcpy, never a cast, for the word loads.
void EncryptScalar(const RC6& c, uint8_t* buffer, int blocks) {
    // One aligned scratch block serves as both input and output of DoEncrypt. No state passes from
    // one block to the next, so the tail left by a vector kernel can be finished here with the
    // same result.
    uint32_t w[4];
    for (; blocks > 0; --blocks, buffer += RC6::kBlockSize) {
        std::memcpy(w, buffer, RC6::kBlockSize);
        c.DoEncrypt(w, w);
        std::memcpy(buffer, w, RC6::kBlockSize);
    }
}

// Mirrors EncryptScalar; with blocks at 0 the buffer is not touched, so the caller need not check
// whether a tail is left.
void DecryptScalar(const RC6& c, uint8_t* buffer, int blocks) {
    uint32_t w[4];
    for (; blocks > 0; --blocks, buffer += RC6::kBlockSize) {
        std::memcpy(w, buffer, RC6::kBlockSize);
        c.DoDecrypt(w, w);
        std::memcpy(buffer, w, RC6::kBlockSize);
    }
}

#ifdef VANTOR_RC6_X86
// Four registers of whole blocks (one block per 128-bit lane) become the A, B, C and D words of
// those blocks, lane by lane; the same shuffle turns them back.
#define VANTOR_RC6_TRANSPOSE(P, r0, r1, r2, r3)     \
    do {                                            \
        const auto t0 = P##_unpacklo_epi32(r0, r1); \
        const auto t1 = P##_unpackhi_epi32(r0, r1); \
        const auto t2 = P##_unpacklo_epi32(r2, r3); \
        const auto t3 = P##_unpackhi_epi32(r2, r3); \
        r0 = P##_unpacklo_epi64(t0, t2);            \
        r1 = P##_unpackhi_epi64(t0, t2);            \
        r2 = P##_unpacklo_epi64(t1, t3);            \
        r3 = P##_unpackhi_epi64(t1, t3);            \
    } while (0)

// The target attribute enables the instruction set for these functions alone, so the rest of the
// file still builds for and runs on a CPU without it. An always_inline function must be inlined
// into a caller with the same target, hence the matching attribute on the kernels.
#define VANTOR_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define VANTOR_AVX512 __attribute__((target("avx512f"), always_inline)) inline

// The per-width operations the kernel body below is written in: P_name(...) for both widths.
VANTOR_AVX2 __m256i Load_mm256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
// Unaligned loads and stores are used at both widths because the buffer is an arbitrary byte
// pointer.
VANTOR_AVX2 void Store_mm256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// Rotations by a count already in 0..31 (see Rotl5).
VANTOR_AVX2 __m256i Rotl_mm256(__m256i x, __m256i n) {
    // A count of 0 needs no special case: the right shift is then by 32, for which the variable
    // vector shift yields 0, unlike a C++ shift, and the OR returns x unchanged.
    return _mm256_or_si256(_mm256_sllv_epi32(x, n), _mm256_srlv_epi32(x, _mm256_sub_epi32(_mm256_set1_epi32(32), n)));
}
// Undoes Rotl_mm256 for the same count, and handles a count of 0 in the same way.
VANTOR_AVX2 __m256i Rotr_mm256(__m256i x, __m256i n) {
    return _mm256_or_si256(_mm256_srlv_epi32(x, n), _mm256_sllv_epi32(x, _mm256_sub_epi32(_mm256_set1_epi32(32), n)));
}
// The ending of each name matters: the kernel macro pastes Xor and its P argument together, so P =
// _mm256 calls Xor_mm256. Renaming a helper at one width breaks that width's kernels.
VANTOR_AVX2 __m256i Xor_mm256(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
// ROTL(m, 5), and in count the rotation it stands for (its low five bits, which are m's top five):
// the shift already made them, so the rotations need no mask.
VANTOR_AVX2 __m256i Rotl5_mm256(__m256i m, __m256i& count) {
    // The five bits shifted out at the top by a left rotation of 5 come back in as its low five.
    // For m = 0x80000000, m >> 27 is 16 and m << 5 is 0, so both count and result are 16, as in
    // the scalar t.
    count = _mm256_srli_epi32(m, 27);
    return _mm256_or_si256(_mm256_slli_epi32(m, 5), count);
}

VANTOR_AVX512 __m512i Load_mm512(const uint8_t* p) { return _mm512_loadu_si512(p); }
VANTOR_AVX512 void Store_mm512(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
// Single instructions at this width.
VANTOR_AVX512 __m512i Rotl_mm512(__m512i x, __m512i n) { return _mm512_rolv_epi32(x, n); }
// Rotates by the count modulo 32, so n may be a full word with higher bits set.
VANTOR_AVX512 __m512i Rotr_mm512(__m512i x, __m512i n) { return _mm512_rorv_epi32(x, n); }
VANTOR_AVX512 __m512i Xor_mm512(__m512i a, __m512i b) { return _mm512_xor_si512(a, b); }
// The whole rotated word serves as the count, since the rotate instructions look only at its low
// five bits. The AVX2 form has to isolate them, because its shifts give 0 for counts above 31.
VANTOR_AVX512 __m512i Rotl5_mm512(__m512i m, __m512i& count) { return count = _mm512_rol_epi32(m, 5); }

// One pair of kernels per width, `lanes` blocks per group (one block per 128-bit lane of each of
// four registers); both answer how many blocks they did, a whole number of groups. A round is one
// long dependency chain (multiply, rotate, rotate, add), so `groups` groups go through the rounds
// together while there are that many (then four, two, one): the others' work fills each one's
// waits. Four fill AVX2's sixteen registers; AVX-512 has room for eight.
#define VANTOR_RC6_KERNELS(Name, P, V, lanes, groups, isa)                                                       \
    /* ROTL(x * (2x + 1), 5) */                                                                                  \
    __attribute__((target(isa), always_inline)) inline V F##Name(V x, V& count) {                                \
        return Rotl5##P(P##_mullo_epi32(x, P##_add_epi32(P##_add_epi32(x, x), P##_set1_epi32(1))), count);       \
    }                                                                                                            \
    template <int G>                                                                                             \
    __attribute__((target(isa), always_inline)) inline void EncryptGroups##Name(const uint32_t* S, uint8_t* p) { \
        V A[G], B[G], C[G], D[G];                                                                                \
        _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) {                                                    \
            uint8_t* q = p + g * 16 * lanes;                                                                     \
            A[g] = Load##P(q), B[g] = Load##P(q + 4 * lanes), C[g] = Load##P(q + 8 * lanes);                     \
            D[g] = Load##P(q + 12 * lanes);                                                                      \
            VANTOR_RC6_TRANSPOSE(P, A[g], B[g], C[g], D[g]);                                                     \
            B[g] = P##_add_epi32(B[g], P##_set1_epi32(int(S[0])));                                               \
            D[g] = P##_add_epi32(D[g], P##_set1_epi32(int(S[1])));                                               \
        }                                                                                                        \
        for (int r = 1; r <= RC6::kRounds; ++r) {                                                                \
            const V s0 = P##_set1_epi32(int(S[2 * r])), s1 = P##_set1_epi32(int(S[2 * r + 1]));                  \
            _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) {                                                \
                V tn, un;                                                                                        \
                const V t = F##Name(B[g], tn), u = F##Name(D[g], un);                                            \
                const V a = P##_add_epi32(Rotl##P(Xor##P(A[g], t), un), s0);                                     \
                C[g] = P##_add_epi32(Rotl##P(Xor##P(C[g], u), tn), s1);                                          \
                A[g] = B[g], B[g] = C[g], C[g] = D[g], D[g] = a;                                                 \
            }                                                                                                    \
        }                                                                                                        \
        _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) {                                                    \
            uint8_t* q = p + g * 16 * lanes;                                                                     \
            A[g] = P##_add_epi32(A[g], P##_set1_epi32(int(S[2 * RC6::kRounds + 2])));                            \
            C[g] = P##_add_epi32(C[g], P##_set1_epi32(int(S[2 * RC6::kRounds + 3])));                            \
            VANTOR_RC6_TRANSPOSE(P, A[g], B[g], C[g], D[g]);                                                     \
            Store##P(q, A[g]), Store##P(q + 4 * lanes, B[g]), Store##P(q + 8 * lanes, C[g]);                     \
            Store##P(q + 12 * lanes, D[g]);                                                                      \
        }                                                                                                        \
    }                                                                                                            \
    template <int G>                                                                                             \
    __attribute__((target(isa), always_inline)) inline void DecryptGroups##Name(const uint32_t* S, uint8_t* p) { \
        V A[G], B[G], C[G], D[G];                                                                                \
        _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) {                                                    \
            uint8_t* q = p + g * 16 * lanes;                                                                     \
            A[g] = Load##P(q), B[g] = Load##P(q + 4 * lanes), C[g] = Load##P(q + 8 * lanes);                     \
            D[g] = Load##P(q + 12 * lanes);                                                                      \
            VANTOR_RC6_TRANSPOSE(P, A[g], B[g], C[g], D[g]);                                                     \
            A[g] = P##_sub_epi32(A[g], P##_set1_epi32(int(S[2 * RC6::kRounds + 2])));                            \
            C[g] = P##_sub_epi32(C[g], P##_set1_epi32(int(S[2 * RC6::kRounds + 3])));                            \
        }                                                                                                        \
        for (int r = RC6::kRounds; r >= 1; --r) {                                                                \
            const V s0 = P##_set1_epi32(int(S[2 * r])), s1 = P##_set1_epi32(int(S[2 * r + 1]));                  \
            _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) {                                                \
                const V d = D[g];                                                                                \
                D[g] = C[g], C[g] = B[g], B[g] = A[g], A[g] = d;                                                 \
                V tn, un;                                                                                        \
                const V u = F##Name(D[g], un), t = F##Name(B[g], tn);                                            \
                C[g] = Xor##P(Rotr##P(P##_sub_epi32(C[g], s1), tn), u);                                          \
                A[g] = Xor##P(Rotr##P(P##_sub_epi32(A[g], s0), un), t);                                          \
            }                                                                                                    \
        }                                                                                                        \
        _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) {                                                    \
            uint8_t* q = p + g * 16 * lanes;                                                                     \
            B[g] = P##_sub_epi32(B[g], P##_set1_epi32(int(S[0])));                                               \
            D[g] = P##_sub_epi32(D[g], P##_set1_epi32(int(S[1])));                                               \
            VANTOR_RC6_TRANSPOSE(P, A[g], B[g], C[g], D[g]);                                                     \
            Store##P(q, A[g]), Store##P(q + 4 * lanes, B[g]), Store##P(q + 8 * lanes, C[g]);                     \
            Store##P(q + 12 * lanes, D[g]);                                                                      \
        }                                                                                                        \
    }                                                                                                            \
    __attribute__((target(isa))) int Encrypt##Name(const uint32_t* S, uint8_t* p, int blocks) {                  \
        int done = 0;                                                                                            \
        for (; blocks - done >= groups * lanes; done += groups * lanes, p += groups * 16 * lanes)                \
            EncryptGroups##Name<groups>(S, p);                                                                   \
        for (; groups > 4 && blocks - done >= 4 * lanes; done += 4 * lanes, p += 64 * lanes)                     \
            EncryptGroups##Name<4>(S, p);                                                                        \
        for (; groups > 2 && blocks - done >= 2 * lanes; done += 2 * lanes, p += 32 * lanes)                     \
            EncryptGroups##Name<2>(S, p);                                                                        \
        for (; blocks - done >= lanes; done += lanes, p += 16 * lanes) EncryptGroups##Name<1>(S, p);             \
        return done;                                                                                             \
    }                                                                                                            \
    __attribute__((target(isa))) int Decrypt##Name(const uint32_t* S, uint8_t* p, int blocks) {                  \
        int done = 0;                                                                                            \
        for (; blocks - done >= groups * lanes; done += groups * lanes, p += groups * 16 * lanes)                \
            DecryptGroups##Name<groups>(S, p);                                                                   \
        for (; groups > 4 && blocks - done >= 4 * lanes; done += 4 * lanes, p += 64 * lanes)                     \
            DecryptGroups##Name<4>(S, p);                                                                        \
        for (; groups > 2 && blocks - done >= 2 * lanes; done += 2 * lanes, p += 32 * lanes)                     \
            DecryptGroups##Name<2>(S, p);                                                                        \
        for (; blocks - done >= lanes; done += lanes, p += 16 * lanes) DecryptGroups##Name<1>(S, p);             \
        return done;                                                                                             \
    }

// Here lanes is the number of blocks in a group: four 256-bit registers hold 8 blocks, or 128
// bytes. The kernel takes 4 groups (32 blocks) at a time, then 2, then 1. Of 62 blocks it does 32,
// 16 and 8, returns 56 and leaves 6 for the scalar code. The loop for four groups is skipped here
// because groups is not above 4; the AVX-512 kernel uses it after its runs of eight.
VANTOR_RC6_KERNELS(Avx2, _mm256, __m256i, 8, 4, "avx2")
// GCC 12 warns that the unpack intrinsics' pass-through operand, _mm512_undefined_epi32() (left
// undefined on purpose by initialising it with itself), may be used uninitialised: with the full
// mask they pass no lane of it through, so the warning is a false positive (gone in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
VANTOR_RC6_KERNELS(Avx512, _mm512, __m512i, 16, 8, "avx512f")
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

// VANTOR_RC6_KERNEL (scalar, avx2 or avx512) caps the width, so that an AVX-512 machine can run
// and measure what an AVX2-only one does; a width the CPU lacks falls back to the next narrower.
RC6::Kernel RC6::PickKernel(const char* cap) {
    // A null cap or an unrecognised word means no cap; the comparison is exact, so upper case is
    // not recognised.
    Kernel widest = Kernel::Avx512;
    if (cap != nullptr && std::strcmp(cap, "scalar") == 0) widest = Kernel::Scalar;
    else if (cap != nullptr && std::strcmp(cap, "avx2") == 0) widest = Kernel::Avx2;
    // Tried from widest to narrowest, so an AVX-512 cap on a CPU without it moves on to AVX2, and
    // an AVX2 cap on a CPU without that ends at the scalar code.
    if (widest == Kernel::Avx512 && Supported(Kernel::Avx512)) return Kernel::Avx512;
    if (widest != Kernel::Scalar && Supported(Kernel::Avx2)) return Kernel::Avx2;
    return Kernel::Scalar;
}

// Tells whether this build and this CPU can run a kernel; the scalar one is accepted everywhere,
// through the default case or the comparison at the end.
bool RC6::Supported(Kernel k) {
#ifdef VANTOR_RC6_X86
    __builtin_cpu_init();  // may run before the runtime's own constructors
    switch (k) {
        case Kernel::Avx512: return __builtin_cpu_supports("avx512f");
        case Kernel::Avx2: return __builtin_cpu_supports("avx2");
        default: return true;
    }
#else
    return k == Kernel::Scalar;
#endif
}

RC6::Kernel RC6::BestKernel() {
    // Evaluated once, at the first call, with the language's thread-safe initialisation of local
    // statics. Changing the environment variable after that has no effect in this process.
    static const Kernel best = PickKernel(std::getenv("VANTOR_RC6_KERNEL"));
    return best;
}

// Uses the table left by the last SetKey. The overload that takes a Kernel bypasses the
// environment cap, so a particular width can be run directly.
void RC6::EncryptBlocks(uint8_t* buffer, int size) const { EncryptBlocks(buffer, size, BestKernel()); }
void RC6::DecryptBlocks(uint8_t* buffer, int size) const { DecryptBlocks(buffer, size, BestKernel()); }

namespace {
using Wide = int (*)(const uint32_t*, uint8_t*, int);

// The widest kernel takes the whole groups, narrower ones the rest, the scalar code the tail.
void RunKernels(const RC6& c, const uint32_t* S, uint8_t* buffer, int size, RC6::Kernel k, Wide avx512, Wide avx2,
                void (*scalar)(const RC6&, uint8_t*, int)) {
    // Counts whole blocks only, and none for a negative size. The remaining size % 16 bytes are
    // left as they are in both directions: a size of 1000 gives 62 blocks and leaves the last 8
    // bytes unchanged.
    int blocks = size > 0 ? size / RC6::kBlockSize : 0;
#ifdef VANTOR_RC6_X86
    // Each stage returns the number of blocks it did, and the next one starts right behind them.
    // Of 62 blocks the AVX-512 kernel does 48, the AVX2 kernel 8 of the remaining 14, and the
    // scalar code the last 6.
    if (k == RC6::Kernel::Avx512) {
        const int n = avx512(S, buffer, blocks);
        buffer += n * RC6::kBlockSize, blocks -= n;
    }
    // Also entered after the AVX-512 kernel, which can leave up to 15 blocks. This relies on a CPU
    // with AVX-512F having AVX2 as well.
    if (k != RC6::Kernel::Scalar) {
        const int n = avx2(S, buffer, blocks);
        buffer += n * RC6::kBlockSize, blocks -= n;
    }
#else
    (void)k, (void)S, (void)avx512, (void)avx2;
#endif
    scalar(c, buffer, blocks);
}
}  // namespace

// Takes k as given, without asking the CPU, so a caller that names a kernel must first have had
// true from Supported for it.
void RC6::EncryptBlocks(uint8_t* buffer, int size, Kernel k) const {
#ifdef VANTOR_RC6_X86
    // The wide kernels are free functions that work from the table S, while the scalar one goes
    // through the object's DoEncrypt.
    RunKernels(*this, S, buffer, size, k, EncryptAvx512, EncryptAvx2, EncryptScalar);
#else
    RunKernels(*this, S, buffer, size, k, nullptr, nullptr, EncryptScalar);
#endif
}

void RC6::DecryptBlocks(uint8_t* buffer, int size, Kernel k) const {
#ifdef VANTOR_RC6_X86
    // Must name the same widths in the same positions as EncryptBlocks; the direction is decided
    // solely by which functions are passed.
    RunKernels(*this, S, buffer, size, k, DecryptAvx512, DecryptAvx2, DecryptScalar);
#else
    RunKernels(*this, S, buffer, size, k, nullptr, nullptr, DecryptScalar);
#endif
}

// key and keyLen are outputs: key must have room for 4 bytes, and the receiver needs those bytes
// to call Decrypt. A null or empty buffer still yields a key and returns true.
bool RC6::Encrypt(uint8_t* buffer, int size, uint8_t* key, int& keyLen) {
    const uint32_t tick = engine::Time::TickCount();
    std::memcpy(key, &tick, 4);
    keyLen = 4;
    SetKey(key, 4);
    if (buffer != nullptr && size > 0) EncryptBlocks(buffer, size);
    return true;
}

bool RC6::Decrypt(uint8_t* buffer, int size, const uint8_t* key, int keyLen) {
    // Repeats SetKey's own conditions so that a bad key is reported as false rather than as an
    // ArgumentError, and does so before the current key is replaced.
    if (key == nullptr || keyLen <= 0 || keyLen > kMaxKeyLen || size < 0) return false;
    SetKey(key, keyLen);
    // A null buffer is accepted: the call then only installs the key and returns true. Nothing
    // here checks the decrypted contents, so true does not mean that the key was the right one.
    if (buffer != nullptr) DecryptBlocks(buffer, size);
    return true;
}

}  // namespace vantor::net
