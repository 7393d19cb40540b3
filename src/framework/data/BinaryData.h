#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/data/EncodeHelper.h"
#include "framework/data/MemoryBuffer.h"

namespace vantor::CoreFoundation {

// A MemoryBuffer with typed reads and writes: numbers in a selectable byte order, strings with a
// 2- or 4-byte byte-count prefix or in fixed zero-padded fields, and single bits. Layouts reach
// files and the wire (see docs/binary-data.md). Text arguments are UTF-8 (std::string_view) or
// UTF-16 units (the character-array forms, std::u16string_view); nullptr stands for a null value.
class BinaryData : public MemoryBuffer {
    VANTOR_SYSTEM_TYPE(BinaryData)
public:
    bool IsBigEndian = false;
    int StrLenBytes = 2;  // 2: 16-bit prefix; anything else: 32-bit

    BinaryData() : MemoryBuffer(-1) {}
    explicit BinaryData(int initSize) : MemoryBuffer(initSize) {}
    explicit BinaryData(ByteArrayPtr bufferIn) : MemoryBuffer(std::move(bufferIn)) {}
    BinaryData(ByteArrayPtr bufferIn, int offset, int dataSize) : MemoryBuffer(std::move(bufferIn), offset, dataSize) {}
    BinaryData(const MemoryBuffer& rhs) : MemoryBuffer(rhs) {}
    BinaryData(const BinaryData& rhs) : MemoryBuffer(rhs) {}

    // Numbers.
    void WriteByte(uint8_t value) { WriteUnsafeBuff(&value, 0, 1); }
    void WriteSByte(int8_t value) { WriteUnsafeBuff(&value, 0, 1); }
    void WriteShort(int16_t v) { WriteNumber(&v, 0, 2); }
    void WriteUShort(uint16_t v) { WriteNumber(&v, 0, 2); }
    void WriteInt(int32_t v) { WriteNumber(&v, 0, 4); }
    void WriteUInt(uint32_t v) { WriteNumber(&v, 0, 4); }
    void WriteInt64(int64_t v) { WriteNumber(&v, 0, 8); }
    void WriteUInt64(uint64_t v) { WriteNumber(&v, 0, 8); }
    void WriteFloat(float v) { WriteNumber(&v, 0, 4); }
    void WriteDouble(double v) { WriteNumber(&v, 0, 8); }
    // size bytes of little-endian memory, reversed on a big-endian buffer.
    void WriteNumber(const void* pointer, int offset, int size) {
        // Fast path: room at the end (Reserve would do nothing), same byte order, not counting.
        if (!IsBigEndian && !isGettingSize && offset >= 0 && size >= 0 && size < Space()) {
            std::memcpy(buffer->data() + writePos, static_cast<const uint8_t*>(pointer) + offset, size_t(size));
            writePos += size;
            NotifyWrite();
            return;
        }
        WriteNumberChecked(pointer, offset, size);
    }
    // The count (1..4) low-order bytes of value, least significant first, whatever the byte order.
    void WriteBytes(int32_t value, int count);

    uint8_t ReadByte();
    int8_t ReadSByte();
    int16_t ReadShort() { return ReadAs<int16_t>(); }
    uint16_t ReadUShort() { return ReadAs<uint16_t>(); }
    int32_t ReadInt() { return ReadAs<int32_t>(); }
    uint32_t ReadUInt() { return ReadAs<uint32_t>(); }
    int64_t ReadInt64() { return ReadAs<int64_t>(); }
    uint64_t ReadUInt64() { return ReadAs<uint64_t>(); }
    float ReadFloat() { return ReadAs<float>(); }
    double ReadDouble() { return ReadAs<double>(); }
    void ReadNumber(void* pointer, int offset, int size) {
        if (!IsBigEndian && offset >= 0 && size >= 0 && size <= writePos - readPos) {
            std::memcpy(static_cast<uint8_t*>(pointer) + offset, buffer->data() + readPos, size_t(size));
            readPos += size;
            NotifyRead();
            return;
        }
        ReadNumberChecked(pointer, offset, size);
    }

    // Length-prefixed strings; each returns the byte count written. A string whose bytes do not fit
    // the prefix (above 32,767 for a 2-byte prefix) is refused and nothing is written.
    int WriteString(std::string_view value) { return WritePrefixed(Utf16(), value); }
    int WriteString(std::u16string_view value) { return WritePrefixed(Utf16(), value); }
    int WriteString(std::nullptr_t) { return 0; }
    int WriteStringUtf8(std::string_view value) { return WritePrefixed(Utf8(), value); }
    int WriteStringUtf8(std::u16string_view value) { return WritePrefixed(Utf8(), value); }
    int WriteStringUtf8(std::nullptr_t) { return 0; }
    int WriteStringGBK(std::string_view value) { return WritePrefixed(EncodeHelper::encodingGBK(), value); }
    int WriteStringGBK(std::u16string_view value) { return WritePrefixed(EncodeHelper::encodingGBK(), value); }
    int WriteStringGBK(std::nullptr_t) { return 0; }
    void WriteStrlen(int length);
    int ReadStrlen();

    std::string ReadString(int* readSize = nullptr) { return DoReadString(Utf16(), PrefixedCount(readSize)); }
    std::string ReadStringUtf8(int* readSize = nullptr) { return DoReadString(Utf8(), PrefixedCount(readSize)); }
    std::string ReadStringGBK(int* readSize = nullptr) {
        return DoReadString(EncodeHelper::encodingGBK(), PrefixedCount(readSize));
    }
    std::u16string ReadChars(int* readSize = nullptr) { return DoReadChars(Utf16(), PrefixedCount(readSize)); }
    std::u16string ReadCharsUtf8(int* readSize = nullptr) { return DoReadChars(Utf8(), PrefixedCount(readSize)); }
    std::u16string ReadCharsGBK(int* readSize = nullptr) {
        return DoReadChars(EncodeHelper::encodingGBK(), PrefixedCount(readSize));
    }

    // Fixed-length fields: text cut to the field (even inside a character) or zero-padded.
    int WriteString(std::string_view value, int destStrLen) {
        return WriteFixed(Utf16(), value, FieldUnits(destStrLen));
    }
    int WriteString(std::u16string_view value, int destStrLen) {
        return WriteFixed(Utf16(), value, FieldUnits(destStrLen));
    }
    int WriteString(std::nullptr_t, int destStrLen) {
        return WriteFixed(Utf16(), std::string_view(), FieldUnits(destStrLen));
    }
    int WriteStringUtf8(std::string_view value, int destByteLen) { return WriteFixed(Utf8(), value, destByteLen); }
    int WriteStringUtf8(std::u16string_view value, int destByteLen) { return WriteFixed(Utf8(), value, destByteLen); }
    int WriteStringUtf8(std::nullptr_t, int destByteLen) { return WriteFixed(Utf8(), std::string_view(), destByteLen); }
    int WriteStringGBK(std::string_view value, int destByteLen) {
        return WriteFixed(EncodeHelper::encodingGBK(), value, destByteLen);
    }
    int WriteStringGBK(std::u16string_view value, int destByteLen) {
        return WriteFixed(EncodeHelper::encodingGBK(), value, destByteLen);
    }
    int WriteStringGBK(std::nullptr_t, int destByteLen) {
        return WriteFixed(EncodeHelper::encodingGBK(), std::string_view(), destByteLen);
    }
    // Padding zeros are kept: they decode to trailing NUL characters.
    std::string ReadString(int destStrLen) { return DoReadString(Utf16(), FieldUnits(destStrLen)); }
    std::u16string ReadChars(int destStrLen) { return DoReadChars(Utf16(), FieldUnits(destStrLen)); }
    std::string ReadStringUtf8(int readBytesCount) { return DoReadString(Utf8(), readBytesCount); }
    std::string ReadStringGBK(int readBytesCount) { return DoReadString(EncodeHelper::encodingGBK(), readBytesCount); }
    std::u16string ReadCharsUtf8(int readBytesCount) { return DoReadChars(Utf8(), readBytesCount); }
    std::u16string ReadCharsGBK(int readBytesCount) { return DoReadChars(EncodeHelper::encodingGBK(), readBytesCount); }

    std::string DoReadString(const Encoding& encoding, int count);
    std::u16string DoReadChars(const Encoding& encoding, int count);

    // Bit pos counts from the read position, least significant bit first.
    void SetBit(int pos, bool enable);
    bool GetBit(int pos) const;

private:
    void WriteNumberChecked(const void* pointer, int offset, int size);
    void ReadNumberChecked(void* pointer, int offset, int size);
    static const Encoding& Utf8() { return *EncodeHelper::GetEncoder(0); }
    static const Encoding& Utf16() { return *EncodeHelper::GetEncoder(2); }
    template <class T>
    T ReadAs() {
        T v;
        ReadNumber(&v, 0, int(sizeof(T)));
        return v;
    }
    static int FieldUnits(int destStrLen);
    template <class Text>
    int WritePrefixed(const Encoding& encoding, Text value);
    template <class Text>
    int WriteFixed(const Encoding& encoding, Text value, int field);
    template <class Result, class Decode>
    Result ReadDecoded(int count, Decode decode);
    int PrefixWidth() const { return StrLenBytes == 2 ? 2 : 4; }
    // Checks a prefix and its body before consuming either; returns the body's byte count.
    int PrefixedCount(int* readSize);
};

}  // namespace vantor::CoreFoundation
