/*
 * Turns numbers, text and single bits into bytes in a buffer and back again. Writes append at
 * writePos and reads consume from readPos, both held with the bytes in the MemoryBuffer base. The
 * inline number methods of the class take the common little-endian case and fall back to the
 * checked versions here. Text is encoded whole by an Encoding first, then stored behind a length
 * prefix or in a fixed field. The bytes do not record byte order or prefix width, so a reader must
 * set IsBigEndian and StrLenBytes as the writer did.
 */
#include "framework/data/BinaryData.h"

#include <cstring>
#include <limits>

namespace vantor::CoreFoundation {

namespace {
constexpr char kReadByteError[] = "Buffer Error: ReadByte: readPos great than writePos";
constexpr char kReadSByteError[] = "Buffer Error: ReadSByte: readPos great than writePos";
constexpr char kReadNumberError[] = "Buffer Error: ReadNumberReverse: readPos + readSize great than writePos";
constexpr char kReadError[] = "Buffer Error: Read: readPos + readSize great than writePos";
constexpr char kNegativePrefix[] = "Buffer Error: ReadString: negative length prefix";
constexpr char kTooLong[] = "Buffer Error: WriteString: string too long for its length prefix";
constexpr char kBadCount[] = "Buffer Error: negative length or offset";
constexpr char kBadByteCount[] = "Buffer Error: WriteBytes: count must be 1 to 4";
// Largest length a signed 16-bit prefix can hold; one more would read back as negative.
constexpr int kMaxShortPrefix = 32767;

// Reverses in place when the buffer is big-endian (memory is little-endian).
void CopyOrdered(uint8_t* dst, const uint8_t* src, int size, bool reverse) {
    if (!reverse) {
        std::memcpy(dst, src, size_t(size));
        return;
    }
    // With size 4, dst[0] takes src[3] and dst[3] takes src[0], so the 16-bit value 0x0102, held
    // as 02 01, is stored as 01 02. The two ranges must not overlap.
    for (int i = 0; i < size; ++i) dst[i] = src[size - 1 - i];
}
}  // namespace

// Slow path of WriteNumber, for big-endian buffers, size counting, lack of room at the end and bad
// arguments.
void BinaryData::WriteNumberChecked(const void* pointer, int offset, int size) {
    if (offset < 0 || size < 0) Fail(kBadCount);
    if (!Append(nullptr, size, false)) return;
    // Append has already moved writePos past the new bytes, so the number belongs at writePos -
    // size. The data pointer is taken only after that call, because making room may replace the
    // storage.
    CopyOrdered(buffer->data() + writePos - size, static_cast<const uint8_t*>(pointer) + offset, size, IsBigEndian);
    NotifyWrite();
}

void BinaryData::WriteBytes(int32_t value, int count) {
    if (count < 1 || count > 4) Fail(kBadByteCount);
    // The shifts work on an unsigned copy and pick bytes by value, so IsBigEndian plays no part.
    // For 0x01020304 and a count of 3 the bytes written are 04 03 02.
    const uint32_t u = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    WriteUnsafeBuff(bytes, 0, count);
}

uint8_t BinaryData::ReadByte() {
    if (readPos >= writePos) Fail(kReadByteError);
    // The byte is copied out before NotifyRead, so the result does not depend on what that call
    // does to the buffer or its positions.
    const uint8_t b = (*buffer)[size_t(readPos++)];
    NotifyRead();
    return b;
}

int8_t BinaryData::ReadSByte() {
    if (readPos >= writePos) Fail(kReadSByteError);
    const int8_t b = int8_t((*buffer)[size_t(readPos++)]);
    NotifyRead();
    return b;
}

// Slow path of ReadNumber. The range is checked before the copy, and readPos moves only after it,
// so a refused read consumes nothing.
void BinaryData::ReadNumberChecked(void* pointer, int offset, int size) {
    if (offset < 0) Fail(kBadCount);
    CheckRead(size, kReadNumberError);
    CopyOrdered(static_cast<uint8_t*>(pointer) + offset, buffer->data() + readPos, size, IsBigEndian);
    readPos += size;
    NotifyRead();
}

void BinaryData::WriteStrlen(int length) {
    if (StrLenBytes == 2) {
        // Without this check the cast below would wrap: 40000 would be stored as -25536.
        if (length < std::numeric_limits<int16_t>::min() || length > kMaxShortPrefix) Fail(kTooLong);
        WriteShort(int16_t(length));
    } else {
        WriteInt(length);
    }
}

// The 16-bit form is sign-extended, and a negative length is returned as it is; PrefixedCount is
// the one that refuses it.
int BinaryData::ReadStrlen() { return StrLenBytes == 2 ? int(ReadShort()) : ReadInt(); }

int BinaryData::PrefixedCount(int* readSize) {
    const int width = PrefixWidth();
    CheckRead(width, kReadNumberError);
    uint8_t raw[4];
    // Peeks at the prefix without moving readPos. The copy leaves raw in little-endian memory
    // order: a big-endian 00 05 becomes 05 00, which loads as 5.
    CopyOrdered(raw, buffer->data() + readPos, width, IsBigEndian);
    int32_t count;
    if (width == 2) {
        // Going through int16_t keeps the sign, so FF FF becomes -1 and is caught below instead of
        // passing as 65535.
        int16_t s;
        std::memcpy(&s, raw, 2);
        count = s;
    } else {
        std::memcpy(&count, raw, 4);
    }
    // Both checks before anything is consumed, so a bad string leaves the positions as they were.
    if (count < 0) Fail(kNegativePrefix);
    // Subtracting the width avoids the overflow that count + width could cause. With 10 unread
    // bytes and a 2-byte prefix, a count of 8 passes and 9 fails.
    if (count > Size() - width) Fail(kReadError);
    // Only now is the prefix consumed; its value is already known, so the result is dropped.
    ReadStrlen();
    if (readSize) *readSize = count;
    return count;
}

// Converts a field length in UTF-16 units to bytes, so 10 units give 20. The upper bound keeps the
// doubling within int.
int BinaryData::FieldUnits(int destStrLen) {
    if (destStrLen < 0 || destStrLen > std::numeric_limits<int>::max() / 2) Fail(kBadCount);
    return destStrLen * 2;
}

template <class Text>
int BinaryData::WritePrefixed(const Encoding& encoding, Text value) {
    const std::string bytes = encoding.GetBytes(value);
    // The limit applies to encoded bytes, not characters: with a 2-byte prefix, 16383 UTF-16 units
    // (32766 bytes) fit and 16384 do not. It is tested before the prefix goes out, so a refusal
    // leaves no half-written string.
    const size_t limit = StrLenBytes == 2 ? size_t(kMaxShortPrefix) : size_t(std::numeric_limits<int>::max());
    if (bytes.size() > limit) Fail(kTooLong);
    const int n = int(bytes.size());
    WriteStrlen(n);
    WriteUnsafeBuff(bytes.data(), 0, n);
    // Counts the body only, without the 2 or 4 prefix bytes.
    return n;
}

template <class Text>
int BinaryData::WriteFixed(const Encoding& encoding, Text value, int field) {
    if (field < 0) Fail(kBadCount);
    const std::string bytes = encoding.GetBytes(value);
    // A text that exactly fills the field takes this branch and gets no padding or terminator. In
    // the other branch, 2 bytes in a field of 5 are followed by 3 zeros, and an empty text gives a
    // field of zeros.
    if (bytes.size() >= size_t(field)) {
        WriteUnsafeBuff(bytes.data(), 0, field);
    } else {
        WriteUnsafeBuff(bytes.data(), 0, int(bytes.size()));
        Fill(0, field - int(bytes.size()));
    }
    return field;
}

template <class Result, class Decode>
Result BinaryData::ReadDecoded(int count, Decode decode) {
    CheckRead(count, kReadError);
    // Decoding works directly on the buffer's memory, so it must finish before readPos moves and
    // NotifyRead runs. If decode throws, the body stays unread.
    Result s = decode(buffer->data() + readPos, count);
    readPos += count;
    NotifyRead();
    return s;
}

// The count is in bytes for every encoding; callers with a length in UTF-16 units convert it
// through FieldUnits first.
std::string BinaryData::DoReadString(const Encoding& encoding, int count) {
    return ReadDecoded<std::string>(count, [&](const uint8_t* p, int n) { return encoding.GetString(p, n); });
}

std::u16string BinaryData::DoReadChars(const Encoding& encoding, int count) {
    return ReadDecoded<std::u16string>(count, [&](const uint8_t* p, int n) { return encoding.GetChars(p, n); });
}

void BinaryData::SetBit(int pos, bool enable) {
    if (pos < 0) Fail(kBadCount);
    const int index = pos / 8;  // relative to readPos, which a compaction may move
    // Zero or negative when the target byte exists. With 1 unread byte and pos 19, index is 2 and
    // 2 zero bytes are appended. This happens for clearing a bit too, so the buffer grows either
    // way.
    const int missing = index - Size() + 1;
    const uint8_t zero = 0;
    for (int i = 0; i < missing; ++i) WriteUnsafeBuff(&zero, 0, 1);
    if (isGettingSize) return;
    uint8_t& b = (*buffer)[size_t(readPos + index)];
    // For pos 19 this is bit 3 of byte 2, mask 0x08.
    const uint8_t mask = uint8_t(1u << (pos % 8));
    b = enable ? uint8_t(b | mask) : uint8_t(b & ~mask);
}

bool BinaryData::GetBit(int pos) const {
    if (pos < 0) Fail(kBadCount);
    const int index = pos / 8;
    // A bit past the end reads as clear instead of failing, which matches the zero bytes SetBit
    // would add there.
    if (index >= Size()) return false;
    return ((*buffer)[size_t(readPos + index)] >> (pos % 8)) & 1;
}

}  // namespace vantor::CoreFoundation

namespace vantor::CoreFoundation {
// The header's inline methods call these templates, but their bodies are only in this source file.
// Without these instantiations other source files would not link, and a new text type needs its
// own pair here.
template int BinaryData::WritePrefixed<std::string_view>(const Encoding&, std::string_view);
template int BinaryData::WritePrefixed<std::u16string_view>(const Encoding&, std::u16string_view);
template int BinaryData::WriteFixed<std::string_view>(const Encoding&, std::string_view, int);
template int BinaryData::WriteFixed<std::u16string_view>(const Encoding&, std::u16string_view, int);
}  // namespace vantor::CoreFoundation

namespace vantor::CoreFoundation {

VANTOR_DEFINE_SYSTEM_TYPE(BinaryData, "BinaryData", MemoryBuffer)
void BinaryData::Bind(engine::ClassBuilder<BinaryData>& b) {
    // Copies the characters into a fresh byte array, so later writes cannot touch the caller's
    // string.
    auto bytesOf = [](const std::string& s) { return std::make_shared<ByteArray>(s.begin(), s.end()); };
    b.StaticMethod("New", [] { return std::make_shared<BinaryData>(); })
        .StaticMethod("New", [](int initSize) { return std::make_shared<BinaryData>(initSize); })
        .StaticMethod("New",
                      [bytesOf](const std::string& bytes) { return std::make_shared<BinaryData>(bytesOf(bytes)); })
        .StaticMethod("New",
                      [bytesOf](const std::string& bytes, int offset, int dataSize) {
                          return std::make_shared<BinaryData>(bytesOf(bytes), offset, dataSize);
                      })
        .StaticMethod("New", [](std::shared_ptr<MemoryBuffer> rhs) {
            if (!rhs) throw NullReferenceError("BinaryData.New: the buffer to copy is nil");
            return std::make_shared<BinaryData>(*rhs);
        });
    // WriteByte and WriteSByte take an int and keep its low 8 bits, so 300 is written as 44.
    // Overloaded string methods are wrapped in lambdas because a bare member pointer would not say
    // which overload is meant.
    b.Field("IsBigEndian", &BinaryData::IsBigEndian, engine::PropNone)
        .Field("StrLenBytes", &BinaryData::StrLenBytes, engine::PropNone)
        .Method("WriteByte", [](BinaryData& d, int v) { d.WriteByte(uint8_t(v)); })
        .Method("WriteSByte", [](BinaryData& d, int v) { d.WriteSByte(int8_t(v)); })
        .Method("WriteShort", &BinaryData::WriteShort)
        .Method("WriteUShort", &BinaryData::WriteUShort)
        .Method("WriteInt", &BinaryData::WriteInt)
        .Method("WriteUInt", &BinaryData::WriteUInt)
        .Method("WriteInt64", &BinaryData::WriteInt64)
        .Method("WriteUInt64", &BinaryData::WriteUInt64)
        .Method("WriteFloat", &BinaryData::WriteFloat)
        .Method("WriteDouble", &BinaryData::WriteDouble)
        .Method("WriteBytes", &BinaryData::WriteBytes)
        .Method("ReadByte", &BinaryData::ReadByte)
        .Method("ReadSByte", &BinaryData::ReadSByte)
        .Method("ReadShort", &BinaryData::ReadShort)
        .Method("ReadUShort", &BinaryData::ReadUShort)
        .Method("ReadInt", &BinaryData::ReadInt)
        .Method("ReadUInt", &BinaryData::ReadUInt)
        .Method("ReadInt64", &BinaryData::ReadInt64)
        .Method("ReadUInt64", &BinaryData::ReadUInt64)
        .Method("ReadFloat", &BinaryData::ReadFloat)
        .Method("ReadDouble", &BinaryData::ReadDouble)
        .Method("WriteString", [](BinaryData& d, const std::string& s) { return d.WriteString(std::string_view(s)); })
        .Method("WriteString",
                [](BinaryData& d, const std::string& s, int n) { return d.WriteString(std::string_view(s), n); })
        .Method("WriteStringUtf8",
                [](BinaryData& d, const std::string& s) { return d.WriteStringUtf8(std::string_view(s)); })
        .Method("WriteStringUtf8",
                [](BinaryData& d, const std::string& s, int n) { return d.WriteStringUtf8(std::string_view(s), n); })
        .Method("WriteStringGBK",
                [](BinaryData& d, const std::string& s) { return d.WriteStringGBK(std::string_view(s)); })
        .Method("WriteStringGBK",
                [](BinaryData& d, const std::string& s, int n) { return d.WriteStringGBK(std::string_view(s), n); })
        .Method("ReadString", [](BinaryData& d) { return d.ReadString(); })
        .Method("ReadString", [](BinaryData& d, int n) { return d.ReadString(n); })
        .Method("ReadStringUtf8", [](BinaryData& d) { return d.ReadStringUtf8(); })
        .Method("ReadStringUtf8", [](BinaryData& d, int n) { return d.ReadStringUtf8(n); })
        .Method("ReadStringGBK", [](BinaryData& d) { return d.ReadStringGBK(); })
        .Method("ReadStringGBK", [](BinaryData& d, int n) { return d.ReadStringGBK(n); })
        .Method("SetBit", &BinaryData::SetBit)
        .Method("GetBit", &BinaryData::GetBit);
}

}  // namespace vantor::CoreFoundation
