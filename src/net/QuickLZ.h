#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Error.h"

namespace vantor::net {

// A block that cannot be decompressed: truncated, inconsistent or larger than allowed.
class QuickLZError : public FormatError {
public:
    using FormatError::FormatError;
};

// QuickLZ 1.5.0 blocks: level-1 compression; level 1 and 3 decompression, long (9-byte) and
// short (3-byte) headers, stored blocks. Works on caller-supplied arrays; the hash tables are
// per thread and outlive the calls (no call clears or allocates one). Every length read from a
// block is checked against the block, the destination and MaxDecompressedSize before it is used.
class QuickLZ {
public:
    static constexpr int kLongHeader = 9;
    static constexpr int kShortHeader = 3;
    static constexpr int kOverhead = 400;  // the destination must hold srcSize + kOverhead bytes

    // The runtime's settings: level 1, and as the largest decompressed length accepted from a
    // block a full packet body plus a packet header (these defaults outside any runtime).
    static int& CompressLevel();
    static int& MaxDecompressedSize();
    // The limit in force (the default outside any runtime).
    static int MaxDecompressedLimit();

    // Compresses source[srcOffset, srcOffset + srcSize) into outDest[outOffset..]. Returns the block
    // length, or 0 for an empty input or when the data does not compress (the caller then sends it
    // as is). Raises ArgumentError for a level other than 1 or 3, bad ranges or a destination of
    // fewer than srcSize + kOverhead bytes.
    static int Compress(const uint8_t* source, int srcSize, uint8_t* outDest, int outCapacity);
    static int Compress(const std::vector<uint8_t>& source, int srcOffset, int srcSize, std::vector<uint8_t>& outDest,
                        int outOffset);

    // Decompresses the block at source[0, srcSize) into outDest; returns the decompressed length.
    // Raises QuickLZError for a corrupt or oversized block, ArgumentError for an unsupported level.
    static int Decompress(const uint8_t* source, int srcSize, uint8_t* outDest, int outCapacity);
    static int Decompress(const std::vector<uint8_t>& source, int srcOffset, int srcSize, std::vector<uint8_t>& outDest,
                          int outOffset);

    // Header fields; raise QuickLZError when the header is not all there (srcSize bytes available).
    static int GetHeaderLen(const uint8_t* source, int srcSize);
    static int GetUncompressedLength(const uint8_t* source, int srcSize);
    static int GetCompressedLength(const uint8_t* source, int srcSize);
    static int GetHeaderLen(const std::vector<uint8_t>& source, int offset);
    static int GetUncompressedLength(const std::vector<uint8_t>& source, int offset);

    // The published helpers: the block header, and a little-endian store of 1 to 4 bytes.
    static void write_header(uint8_t* dst, int level, bool compressible, int sizeCompressed, int sizeDecompressed);
    static void fast_write(uint8_t* a, int i, uint32_t value, int numbytes);
};

}  // namespace vantor::net
