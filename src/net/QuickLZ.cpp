#include "net/QuickLZ.h"

#include <bit>
#include <cstring>
#include <string>

#include "engine/core/RuntimeState.h"

namespace vantor::net {

namespace {
struct QuickLZState {
    int compressLevel = 1;
    int maxDecompressedSize = 1048576 + 20;
};
engine::StateSlot<QuickLZState> quickLZState;

// The codec also runs outside any runtime (the dev server's own process): the defaults hold there.
const QuickLZState& Settings() {
    static const QuickLZState defaults;
    const QuickLZState* s = quickLZState.TryGet();
    return s ? *s : defaults;
}
}  // namespace

VANTOR_STATE(kQuickLZState, "QuickLZ", quickLZState);

int& QuickLZ::CompressLevel() { return quickLZState.Get("QuickLZ").compressLevel; }
int& QuickLZ::MaxDecompressedSize() { return quickLZState.Get("QuickLZ").maxDecompressedSize; }
int QuickLZ::MaxDecompressedLimit() { return Settings().maxDecompressedSize; }

namespace {

constexpr int kHashValues = 4096;
constexpr int kMinOffset = 2;
constexpr int kUnconditionalMatchLen = 6;
constexpr int kUncompressedEnd = 4;
constexpr int kCwordLen = 4;
constexpr uint32_t kCwordTop = 1u << 31;
constexpr int kMaxMatchLen = 255;

int ClampedRoom(size_t total, int offset) {
    const size_t room = total - size_t(offset);
    return room > size_t(INT32_MAX) ? INT32_MAX : int(room);
}

const char kLevelMessage[] = "QuickLZ: only compression levels 1 and 3 are supported";

uint32_t Read3(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Word loads and stores in the stream's little-endian order; p must have the bytes.
uint32_t Load4(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return Read3(p) | uint32_t(p[3]) << 24;
    }
}
uint64_t Load8(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    } else {
        return uint64_t(Load4(p)) | uint64_t(Load4(p + 4)) << 32;
    }
}
uint32_t Load2(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
void Store4(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) std::memcpy(p, &v, 4);
    else
        for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}
// The 2- and 3-byte match codes: a 4-byte store is cheaper than a byte loop, and the
// destination always has room past the code (the caller's 400 bytes of overhead).
void StoreCode(uint8_t* p, uint32_t v) { Store4(p, v); }
uint32_t Read4(const uint8_t* p) { return Read3(p) | uint32_t(p[3]) << 24; }
uint32_t HashOf(uint32_t fetch) { return ((fetch >> 12) ^ fetch) & (kHashValues - 1); }

[[noreturn]] void Corrupt(const char* what) { throw QuickLZError(std::string("QuickLZ: corrupt block: ") + what); }

void CheckLevel(int level) {
    if (level != 1 && level != 3) throw ArgumentError(kLevelMessage);
}

// The stream reader of one block: every fetch is checked against the block's end.
struct Reader {
    const uint8_t* src;
    int pos;
    int end;
    void Need(int n) const {
        if (n > end - pos) Corrupt("stream ends early");
    }
    // Up to four bytes from pos, zero-padded past the end; the caller checks what it consumes.
    uint32_t Peek4() const {
        uint32_t v = 0;
        for (int k = 0, avail = end - pos; k < 4 && k < avail; ++k) v |= uint32_t(src[pos + k]) << (8 * k);
        return v;
    }
};

// dst[out, out + len) = dst[from, from + len) for a match (from < out), in whole 16- or 8-byte
// moves where the decompressed length leaves room for the last one's overrun.
inline void CopyMatch(uint8_t* dst, int from, int out, int len, int size) {
    const int offset = out - from;
    uint8_t* d = dst + out;
    const uint8_t* s = dst + from;
    if (offset >= 16 && len <= size - out - 15) {
        // Each move reads bytes written before it (16 behind or more).
        for (int k = 0; k < len; k += 16) std::memcpy(d + k, s + k, 16);
    } else if (offset >= 8 && len <= size - out - 7) {
        for (int k = 0; k < len; k += 8) std::memcpy(d + k, s + k, 8);
    } else if (offset >= len) {
        std::memcpy(d, s, size_t(len));
    } else {
        // Overlapping: the match repeats its first `offset` bytes. Copy them, then what is written
        // so far again from the start, doubling: a whole number of periods is always in place.
        int done = 0;
        for (int step = offset; done < len; step = offset + done) {
            const int n = step < len - done ? step : len - done;
            std::memcpy(d + done, s, size_t(n));
            done += n;
        }
    }
}

template <int kLevel>
int DecodeStream(Reader& in, uint8_t* dst, int size) {
    // Level 1 resolves matches through the table of positions the decoder hashes as it goes: the
    // encoder's table, which holds every position it looked at (literals and match starts). Like
    // the encoder's, it lives on (one per thread) and `base` moves past the previous calls'
    // entries, so no call clears it: an entry at or below callBase was never set in this one.
    constexpr uint64_t kPosLimit = uint64_t(1) << 32;
    // One slot past the hashes takes the stores the fast loop below makes for positions that
    // must not be entered, so that it stores without a branch.
    constexpr int kSpareSlot = kHashValues;
    thread_local uint32_t tableStore[kHashValues + 1];
    thread_local uint64_t baseStore = kPosLimit;  // forces the first clear
    uint32_t* const table = tableStore;
    uint32_t callBase = 0;
    if constexpr (kLevel == 1) {
        if (kPosLimit - baseStore <= uint64_t(size) + 1) {
            std::memset(tableStore, 0, sizeof tableStore);
            baseStore = 0;
        }
        callBase = uint32_t(baseStore);
        baseStore += uint64_t(size) + 1;
    }
    int lastHashed = -1;
    // Positions up to limit, from the decoded bytes. Byte loads: a word load across the wide
    // stores that just wrote them would wait for the stores to retire.
    auto hashUpTo = [&](int limit) {
        for (int p = lastHashed + 1; p <= limit; ++p) table[HashOf(Read3(dst + p))] = callBase + uint32_t(p) + 1;
        if (lastHashed < limit) lastHashed = limit;
    };
    // After n literals were copied from run to dst + at: everything up to their third-last byte,
    // the literals' own positions read from the block (not just stored, and a word at a time).
    auto hashLiterals = [&](const uint8_t* run, int at, int n, int runRoom) {
        const int limit = at + n - 3;
        int p = lastHashed + 1;
        for (; p < at && p <= limit; ++p) table[HashOf(Read3(dst + p))] = callBase + uint32_t(p) + 1;
        if (runRoom > n)
            for (; p <= limit; ++p) table[HashOf(Load4(run + (p - at)) & 0xffffffu)] = callBase + uint32_t(p) + 1;
        else
            for (; p <= limit; ++p) table[HashOf(Read3(run + (p - at)))] = callBase + uint32_t(p) + 1;
        if (lastHashed < limit) lastHashed = limit;
    };

    const int lastMatchStart = size - 1 - kUnconditionalMatchLen - kUncompressedEnd;
    int out = 0;
    uint32_t cword = 1;
    if constexpr (kLevel == 1) {
        // While both sides have room for whole moves: a run of literals (perhaps none) and the
        // match after it per step, with few branches the data decides. A run's positions up to
        // its third-last byte are hashed from the block before the match is looked up (the
        // compressor saw them first); the run's last two and the match start are hashed after
        // the copy, from the run's last two bytes (kept in `tail`) and the match's first bytes
        // (read at its source), with the stores for positions not to be entered sent to the
        // spare slot. A match's inner positions are never hashed, as in the compressor.
        const int fastOut = size - 64;
        const int fastIn = in.end - 40;
        const uint8_t* const src = in.src;
        uint32_t tail = 0;  // the bytes at out - 2 and out - 1, where they are literals
        while (out < fastOut && in.pos < fastIn) {
            if (cword == 1) {
                cword = Read4(src + in.pos) | kCwordTop;
                in.pos += kCwordLen;
            }
            const int n = std::countr_zero(cword);
            const uint8_t* const run = src + in.pos;
            std::memcpy(dst + out, run, 32);
            const int limit = out + n - 3;
            if (lastHashed == out - 1 && n <= 6) {
                // The common case, nothing pending from before the run and at most four of its
                // positions: four stores, those past the limit to the spare slot.
                const uint64_t w = Load8(run);
                const uint32_t pos = callBase + uint32_t(out) + 1;
                table[n >= 3 ? HashOf(uint32_t(w) & 0xffffffu) : kSpareSlot] = pos;
                table[n >= 4 ? HashOf(uint32_t(w >> 8) & 0xffffffu) : kSpareSlot] = pos + 1;
                table[n >= 5 ? HashOf(uint32_t(w >> 16) & 0xffffffu) : kSpareSlot] = pos + 2;
                table[n >= 6 ? HashOf(uint32_t(w >> 24) & 0xffffffu) : kSpareSlot] = pos + 3;
                if (n >= 3) lastHashed = limit;
            } else if (lastHashed < limit) {
                int p = lastHashed + 1;
                for (; p < out && p <= limit; ++p) table[HashOf(Read3(dst + p))] = callBase + uint32_t(p) + 1;
                for (; p <= limit; ++p) table[HashOf(Load4(run + (p - out)) & 0xffffffu)] = callBase + uint32_t(p) + 1;
                lastHashed = limit;
            }
            const uint32_t t2 = Load2(run + n - 2);
            tail = n >= 2 ? t2 : n == 1 ? ((tail >> 8) & 0xffu) | (t2 & 0xff00u) : tail;
            out += n;
            in.pos += n;
            cword >>= n;
            if (cword == 1) continue;
            cword >>= 1;

            const uint32_t fetch = Load4(src + in.pos);
            const uint32_t hash = (fetch >> 4) & 0xfff;
            // Branched on, not selected: the next step's reads wait on in.pos, and long codes are rare.
            int len;
            if (fetch & 0xf) [[likely]] {
                len = int(fetch & 0xf) + 2;
                in.pos += 2;
            } else {
                len = int((fetch >> 16) & 0xff);
                in.pos += 3;
            }
            if (len < 3) Corrupt("match too short");
            const uint32_t entry = table[hash];
            if (entry <= callBase) Corrupt("match refers to nothing");
            if (len > size - out) Corrupt("match runs past the decompressed length");
            const int from = int(entry - callBase) - 1;
            const int start = out;
            const int offset = start - from;
            // The match's first three bytes, from its source while they are all there before it.
            uint32_t head = offset >= 3 ? Load4(dst + from) : 0;
            if (offset >= 16 && len <= 32) {
                std::memcpy(dst + start, dst + from, 16);
                std::memcpy(dst + start + 16, dst + from + 16, 16);
            } else {
                CopyMatch(dst, from, start, len, size);
                if (offset < 3) head = Read3(dst + start);
            }
            out += len;
            const uint64_t window = uint64_t(tail & 0xffffu) | uint64_t(head) << 16;
            const uint32_t pos = callBase + uint32_t(start) + 1;
            table[start - 2 > lastHashed ? HashOf(uint32_t(window) & 0xffffffu) : kSpareSlot] = pos - 2;
            table[start - 1 > lastHashed ? HashOf(uint32_t(window >> 8) & 0xffffffu) : kSpareSlot] = pos - 1;
            table[HashOf(uint32_t(window >> 16) & 0xffffffu)] = pos;
            lastHashed = out - 1;
        }
    }
    while (out < size) {
        if (cword == 1) {
            in.Need(kCwordLen);
            cword = Read4(in.src + in.pos) | kCwordTop;
            in.pos += kCwordLen;
        }
        if (cword & 1) {
            cword >>= 1;
            const uint32_t fetch = in.end - in.pos >= 4 ? Load4(in.src + in.pos) : in.Peek4();
            int from, len, used;
            if constexpr (kLevel == 1) {
                const uint32_t hash = (fetch >> 4) & 0xfff;
                if (fetch & 0xf) {
                    len = int(fetch & 0xf) + 2;
                    used = 2;
                } else {
                    len = int((fetch >> 16) & 0xff);
                    used = 3;
                }
                in.Need(used);
                if (len < 3) Corrupt("match too short");
                hashUpTo(out - 3);
                if (table[hash] <= callBase) Corrupt("match refers to nothing");
                from = int(table[hash] - callBase) - 1;
            } else {
                uint32_t offset;
                if ((fetch & 3) == 0) {
                    offset = (fetch & 0xff) >> 2, len = 3, used = 1;
                } else if ((fetch & 2) == 0) {
                    offset = (fetch & 0xffff) >> 2, len = 3, used = 2;
                } else if ((fetch & 1) == 0) {
                    offset = (fetch & 0xffff) >> 6, len = int((fetch >> 2) & 15) + 3, used = 2;
                } else if ((fetch & 127) != 3) {
                    offset = (fetch >> 7) & 0x1ffff, len = int((fetch >> 2) & 0x1f) + 2, used = 3;
                } else {
                    offset = fetch >> 15, len = int((fetch >> 7) & 255) + 3, used = 4;
                }
                in.Need(used);
                if (offset == 0 || offset > uint32_t(out)) Corrupt("match offset outside the data");
                from = out - int(offset);
            }
            in.pos += used;
            if (len > size - out) Corrupt("match runs past the decompressed length");
            CopyMatch(dst, from, out, len, size);
            const int start = out;
            out += len;
            if constexpr (kLevel == 1) {
                hashUpTo(start);
                lastHashed = out - 1;
            }
        } else if (out < lastMatchStart) {
            // The run of literals up to the next match or the end of this control word (at most
            // 31): one fixed 32-byte move where both sides have the room, else the exact length.
            int n = std::countr_zero(cword);
            if (n > lastMatchStart - out) n = lastMatchStart - out;
            in.Need(n);
            if (in.end - in.pos >= 32 && size - out >= 32) std::memcpy(dst + out, in.src + in.pos, 32);
            else std::memcpy(dst + out, in.src + in.pos, size_t(n));
            if constexpr (kLevel == 1) hashLiterals(in.src + in.pos, out, n, in.end - in.pos);
            out += n;
            in.pos += n;
            cword >>= n;
        } else {
            // The last bytes are literals only; their control words are skipped unread.
            while (out < size) {
                if (cword == 1) {
                    in.Need(kCwordLen);
                    in.pos += kCwordLen;
                    cword = kCwordTop;
                }
                in.Need(1);
                dst[out++] = in.src[in.pos++];
                cword >>= 1;
            }
        }
    }
    return size;
}

}  // namespace

void QuickLZ::fast_write(uint8_t* a, int i, uint32_t value, int numbytes) {
    for (int k = 0; k < numbytes; ++k) a[i + k] = uint8_t(value >> (8 * k));
}

void QuickLZ::write_header(uint8_t* dst, int level, bool compressible, int sizeCompressed, int sizeDecompressed) {
    dst[0] = uint8_t(2 | (compressible ? 1 : 0) | (level << 2) | (1 << 6));
    fast_write(dst, 1, uint32_t(sizeCompressed), 4);
    fast_write(dst, 5, uint32_t(sizeDecompressed), 4);
}

int QuickLZ::Compress(const uint8_t* source, int srcSize, uint8_t* dst, int outCapacity) {
    CheckLevel(Settings().compressLevel);
    if (srcSize < 0 || (srcSize > 0 && source == nullptr)) throw ArgumentError("QuickLZ: bad source range");
    if (srcSize == 0) return 0;
    if (dst == nullptr || outCapacity < srcSize || outCapacity - srcSize < kOverhead)
        throw ArgumentError("QuickLZ: destination smaller than the source plus 400 bytes");

    // Per hash: the last position seen there, as base + pos + 1 (16 KiB, so that it stays in the
    // first-level cache beside the packet). The table outlives the call (one per thread) and base
    // moves past every position of the previous calls, so older entries read as never set without
    // clearing the table for every packet. Beside it, the top 12 bits of that position's three
    // bytes: with the hash they give all 24 (the hash is the top half xor the bottom half), so the
    // candidate is checked without a load from the packet, which is a cache miss away on 64 KiB.
    constexpr uint64_t kPosLimit = uint64_t(1) << 32;
    thread_local uint32_t tableStore[kHashValues];
    thread_local uint16_t topStore[kHashValues];
    thread_local uint64_t baseStore = kPosLimit;  // forces the first clear
    uint32_t* const table = tableStore;
    uint16_t* const tops = topStore;
    uint64_t& base = baseStore;
    if (kPosLimit - base <= uint64_t(srcSize) + 1) {
        std::memset(table, 0, sizeof tableStore);
        base = 0;
    }
    const uint32_t callBase = uint32_t(base);
    base += uint64_t(srcSize) + 1;

    const uint8_t* src = source;
    const int lastMatchStart = srcSize - 1 - kUnconditionalMatchLen - kUncompressedEnd;
    int i = 0;
    int o = kLongHeader + kCwordLen;
    int cwordPos = kLongHeader;
    uint32_t cword = kCwordTop;
    int lits = 0;

    while (i <= lastMatchStart) {
        if (cword & 1) {
            // Give up once half the input is in and the output is not clearly smaller.
            if (i > srcSize / 2 && o > i - i / 32) return 0;
            Store4(dst + cwordPos, (cword >> 1) | kCwordTop);
            cwordPos = o;
            o += kCwordLen;
            cword = kCwordTop;
        }
        // i + 4 <= srcSize here: one word load holds the three bytes.
        const uint32_t fetch = Load4(src + i) & 0xffffffu;
        const uint32_t hash = HashOf(fetch);
        const uint32_t entryPos = table[hash];
        const int cand = int(entryPos - callBase) - 1;  // before i when set in this call
        const bool sameBytes = entryPos > callBase && tops[hash] == uint16_t(fetch >> 12);
        table[hash] = callBase + uint32_t(i) + 1;
        tops[hash] = uint16_t(fetch >> 12);

        bool match = false;
        if (sameBytes) {
            if (i - cand > kMinOffset) {
                match = true;
            } else if (i == cand + 1 && lits >= 3 && i > 3) {
                // A run: the decoder finds an earlier copy of the same byte, which repeats alike.
                match = true;
                for (int k = -3; k < 3 && match; ++k) match = src[i + k] == src[i];
            }
        }
        if (match) {
            cword = (cword >> 1) | kCwordTop;
            if (src[cand + 3] != src[i + 3]) {
                StoreCode(dst + o, (hash << 4) | (3 - 2));
                o += 2;
                i += 3;
            } else {
                int limit = srcSize - kUncompressedEnd - i;
                if (limit > kMaxMatchLen) limit = kMaxMatchLen;
                int len = 4;
                // Eight bytes at a time while a whole word fits below the limit, then bytewise.
                for (; len + 8 <= limit; len += 8) {
                    const uint64_t diff = Load8(src + cand + len) ^ Load8(src + i + len);
                    if (diff != 0) {
                        len += std::endian::native == std::endian::little ? std::countr_zero(diff) >> 3
                                                                          : std::countl_zero(diff) >> 3;
                        goto extended;
                    }
                }
                while (len < limit && src[cand + len] == src[i + len]) ++len;
            extended:
                if (len < 18) {
                    StoreCode(dst + o, (hash << 4) | uint32_t(len - 2));
                    o += 2;
                } else {
                    StoreCode(dst + o, (hash << 4) | (uint32_t(len) << 16));
                    o += 3;
                }
                i += len;
            }
            lits = 0;
        } else {
            ++lits;
            dst[o++] = src[i++];
            cword >>= 1;
        }
    }
    // The tail is literals only: copy up to the next control word a block at a time.
    while (i < srcSize) {
        if (cword & 1) {
            Store4(dst + cwordPos, (cword >> 1) | kCwordTop);
            cwordPos = o;
            o += kCwordLen;
            cword = kCwordTop;
        }
        int n = std::countr_zero(cword);  // literal slots left: the start marker is the lowest set bit
        if (n > srcSize - i) n = srcSize - i;
        std::memcpy(dst + o, src + i, size_t(n));
        o += n, i += n;
        cword >>= n;
    }
    while ((cword & 1) == 0) cword >>= 1;
    Store4(dst + cwordPos, (cword >> 1) | kCwordTop);
    write_header(dst, 1, true, o, srcSize);
    return o;
}

int QuickLZ::Compress(const std::vector<uint8_t>& source, int srcOffset, int srcSize, std::vector<uint8_t>& outDest,
                      int outOffset) {
    if (srcOffset < 0 || srcSize < 0 || size_t(srcOffset) + size_t(srcSize) > source.size())
        throw ArgumentError("QuickLZ: bad source range");
    if (outOffset < 0 || size_t(outOffset) > outDest.size()) throw ArgumentError("QuickLZ: bad destination offset");
    return Compress(source.data() + srcOffset, srcSize, outDest.data() + outOffset,
                    ClampedRoom(outDest.size(), outOffset));
}

int QuickLZ::GetHeaderLen(const uint8_t* source, int srcSize) {
    if (source == nullptr || srcSize < 1) Corrupt("no header");
    const int len = (source[0] & 2) ? kLongHeader : kShortHeader;
    if (srcSize < len) Corrupt("header cut short");
    return len;
}

int QuickLZ::GetUncompressedLength(const uint8_t* source, int srcSize) {
    if (GetHeaderLen(source, srcSize) == kShortHeader) return source[2];
    const uint32_t n = Read4(source + 5);
    if (n > uint32_t(Settings().maxDecompressedSize)) Corrupt("decompressed length above the limit");
    return int(n);
}

int QuickLZ::GetCompressedLength(const uint8_t* source, int srcSize) {
    if (GetHeaderLen(source, srcSize) == kShortHeader) return source[1];
    const uint32_t n = Read4(source + 1);
    if (n > uint32_t(INT32_MAX)) Corrupt("block length out of range");
    return int(n);
}

int QuickLZ::Decompress(const uint8_t* source, int srcSize, uint8_t* outDest, int outCapacity) {
    const int headerLen = GetHeaderLen(source, srcSize);
    const int level = (source[0] >> 2) & 3;
    CheckLevel(level);
    const int size = GetUncompressedLength(source, srcSize);
    const int blockLen = GetCompressedLength(source, srcSize);
    if (blockLen < headerLen || blockLen > srcSize) Corrupt("block length outside the data");
    if (size > outCapacity || (size > 0 && outDest == nullptr)) Corrupt("destination too small");
    if ((source[0] & 1) == 0) {
        if (size > blockLen - headerLen) Corrupt("stored data cut short");
        if (size > 0) std::memcpy(outDest, source + headerLen, size_t(size));
        return size;
    }
    Reader in{source, headerLen, blockLen};
    return level == 1 ? DecodeStream<1>(in, outDest, size) : DecodeStream<3>(in, outDest, size);
}

int QuickLZ::Decompress(const std::vector<uint8_t>& source, int srcOffset, int srcSize, std::vector<uint8_t>& outDest,
                        int outOffset) {
    if (srcOffset < 0 || srcSize < 0 || size_t(srcOffset) + size_t(srcSize) > source.size())
        throw ArgumentError("QuickLZ: bad source range");
    if (outOffset < 0 || size_t(outOffset) > outDest.size()) throw ArgumentError("QuickLZ: bad destination offset");
    return Decompress(source.data() + srcOffset, srcSize, outDest.data() + outOffset,
                      ClampedRoom(outDest.size(), outOffset));
}

int QuickLZ::GetHeaderLen(const std::vector<uint8_t>& source, int offset) {
    if (offset < 0 || size_t(offset) > source.size()) Corrupt("offset outside the data");
    return GetHeaderLen(source.data() + offset, ClampedRoom(source.size(), offset));
}

int QuickLZ::GetUncompressedLength(const std::vector<uint8_t>& source, int offset) {
    if (offset < 0 || size_t(offset) > source.size()) Corrupt("offset outside the data");
    return GetUncompressedLength(source.data() + offset, ClampedRoom(source.size(), offset));
}

}  // namespace vantor::net
