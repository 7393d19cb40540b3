#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

using ByteArray = std::vector<uint8_t>;
using ByteArrayPtr = std::shared_ptr<ByteArray>;

// A range or size error of a buffer; the message starts with "Buffer Error: ".
class BufferError : public vantor::Error {
public:
    using Error::Error;
};

// Growable byte buffer: unread data lies in buffer[readPos, writePos). Writers append at writePos
// and readers consume from readPos. The wire codecs' Thrift transport (in the net library) reads and
// writes through ReadBytes, WriteBytes, Borrow and Consume. Every length, offset and count is
// checked; a failing call raises BufferError and changes nothing.
class MemoryBuffer {
    VANTOR_SYSTEM_TYPE(MemoryBuffer)
public:
    static constexpr int kDefaultSize = 1024;

    MemoryBuffer() : MemoryBuffer(-1) {}
    explicit MemoryBuffer(int initSize);
    // Adopt an array without copying; the whole array, or [offset, offset + dataSize), is unread.
    explicit MemoryBuffer(ByteArrayPtr bufferIn);
    MemoryBuffer(ByteArrayPtr bufferIn, int offset, int dataSize);
    // A new buffer holding a copy of rhs's unread bytes.
    MemoryBuffer(const MemoryBuffer& rhs);
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;
    virtual ~MemoryBuffer() = default;

    std::function<void(int)> OnReadPosChange;
    std::function<void(int)> OnWritePosChange;

    int ReadPos() const { return readPos; }
    void SetReadPos(int value);
    int WritePos() const { return writePos; }
    int Size() const { return writePos - readPos; }
    int Capacity() const { return int(buffer->size()); }
    int Space() const { return Capacity() - writePos; }
    int PreSpace() const { return readPos; }
    const ByteArrayPtr& Buff() const { return buffer; }
    const ByteArrayPtr& GetBuffer() const { return buffer; }
    uint8_t* Data() { return buffer->data(); }
    const uint8_t* Data() const { return buffer->data(); }
    bool IsOpen() const { return false; }
    // Never opened or closed: both raise InvalidOperationError, as the message transport's do.
    void Open();
    void Close();

    // Writing. In the size-only mode writes are counted, not performed (Reserve still runs).
    virtual void Write(const ByteArray& bytes) { Write(bytes.data(), 0, int(bytes.size())); }
    // Checked against the array: offset + length must lie inside it.
    void Write(const ByteArray& bytes, int offset, int length);
    // Raw form; a null buffer advances writePos over whatever the array held.
    virtual void Write(const uint8_t* bytes, int offset, int length);
    void Fill(uint8_t value, int count);
    void WriteUnsafeBuff(const void* pointer, int offset, int length);
    void WriteUnsafeBuffWithoutNotify(const void* pointer, int offset, int length);
    void WriteByteWithoutNotify(uint8_t value);

    // Reading. Returns length; a null buffer skips the bytes.
    virtual int Read(uint8_t* bytes, int offset, int length);
    int Read(ByteArray& bytes, int offset, int length);
    uint8_t ReadByteWithoutNotify();
    // Both return the shared scratch buffer, valid until its next user.
    MemoryBuffer& ReadToBuff(int length);
    MemoryBuffer& ReadToBuffUntil(uint8_t untilByte);
    ByteArray ToByteArray() const;
    ByteArray ToByteArray(int count) const;

    // Room to append needSize bytes: compacts or grows (doubling to 64 KiB, then 4 KiB steps).
    void Reserve(int needSize);
    void MoveDataToBegin();
    virtual void Reset() { readPos = writePos = 0; }
    void Reset(ByteArrayPtr newRefBuffer, int dataOffset, int dataSize);
    // Share rhs's array and positions; both then write into one array.
    virtual void Reset(const MemoryBuffer& rhs);
    void Clone(const MemoryBuffer& rhs);
    // Trades arrays and positions with rhs (not listeners or modes); no byte is copied.
    void SwapContents(MemoryBuffer& rhs) {
        std::swap(buffer, rhs.buffer);
        std::swap(readPos, rhs.readPos);
        std::swap(writePos, rhs.writePos);
    }

    void GetSizeBegin() {
        isGettingSize = true;
        needSize = 0;
    }
    int GetSizeEnd() {
        isGettingSize = false;
        return needSize;
    }
    bool IsGettingSize() const { return isGettingSize; }

    // Process-wide scratch buffer, main thread only.
    static MemoryBuffer& TempBuffer();

    // The transport forms. Reads are all-or-error (the buffer's own range error). Reads of up to
    // 8 bytes that are there (the protocols' integers) are copied here without a call; the rest,
    // a null destination and a read listener take the checked read.
    uint32_t ReadBytes(uint8_t* buf, uint32_t len) {
        if (len <= 8 && buf && !OnReadPosChange && uint32_t(writePos - readPos) >= len) {
            const uint8_t* src = buffer->data() + readPos;
            if (len >= 4) {
                uint32_t a, b;
                std::memcpy(&a, src, 4);
                std::memcpy(&b, src + len - 4, 4);
                std::memcpy(buf, &a, 4);
                std::memcpy(buf + len - 4, &b, 4);
            } else if (len >= 2) {
                uint16_t a, b;
                std::memcpy(&a, src, 2);
                std::memcpy(&b, src + len - 2, 2);
                std::memcpy(buf, &a, 2);
                std::memcpy(buf + len - 2, &b, 2);
            } else if (len == 1) {
                *buf = *src;
            }
            readPos += int(len);
            return len;
        }
        return ReadSlow(buf, len);
    }
    // Writes of up to 16 bytes that fit the room left (the protocols' integers, headers, short
    // strings) are copied here without a call; anything that needs the buffer to grow or compact,
    // a null source, the size-only mode and a write listener take the checked append.
    void WriteBytes(const uint8_t* buf, uint32_t len) {
        if (len <= 16 && buf && !isGettingSize && !OnWritePosChange && uint32_t(Capacity() - writePos) > len) {
            uint8_t* dst = buffer->data() + writePos;
            // Two overlapping fixed-size moves; both loads come before the stores, so a source
            // inside our own array is copied as the checked path's memmove would.
            if (len >= 8) {
                uint64_t a, b;
                std::memcpy(&a, buf, 8);
                std::memcpy(&b, buf + len - 8, 8);
                std::memcpy(dst, &a, 8);
                std::memcpy(dst + len - 8, &b, 8);
            } else if (len >= 4) {
                uint32_t a, b;
                std::memcpy(&a, buf, 4);
                std::memcpy(&b, buf + len - 4, 4);
                std::memcpy(dst, &a, 4);
                std::memcpy(dst + len - 4, &b, 4);
            } else if (len >= 2) {
                uint16_t a, b;
                std::memcpy(&a, buf, 2);
                std::memcpy(&b, buf + len - 2, 2);
                std::memcpy(dst, &a, 2);
                std::memcpy(dst + len - 2, &b, 2);
            } else if (len == 1) {
                *dst = *buf;
            }
            writePos += int(len);
            return;
        }
        WriteSlow(buf, len);
    }
    // The unread bytes when at least *len are there (*len set to their count), else null.
    const uint8_t* Borrow(uint32_t* len) const;
    void Consume(uint32_t len);

protected:
    // Advance writePos by length after Reserve, copying from src when not null; counts instead in
    // the size-only mode. Returns false when only counted.
    bool Append(const uint8_t* src, int length, bool notify);
    void CheckRead(int length, const char* message) const;
    void NotifyRead() {
        if (OnReadPosChange) OnReadPosChange(readPos);
    }
    void NotifyWrite() {
        if (OnWritePosChange) OnWritePosChange(writePos);
    }
    [[noreturn]] static void Fail(const char* message);
    [[gnu::noinline]] void WriteSlow(const uint8_t* buf, uint32_t len);
    [[gnu::noinline]] uint32_t ReadSlow(uint8_t* buf, uint32_t len);

    ByteArrayPtr buffer;
    int writePos = 0;
    int readPos = 0;
    int defaultSize = kDefaultSize;
    int memAlignSize = 1024;
    int needSize = 0;
    bool isGettingSize = false;
};

}  // namespace vantor::CoreFoundation
