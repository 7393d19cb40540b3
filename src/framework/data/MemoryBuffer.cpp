/*
 * Implements a byte queue over a shared, growable array and registers it for scripts. The Write
 * forms here funnel through Append, which has Reserve compact or replace the array before it
 * copies the bytes and advances writePos; bulk reads pass CheckRead and then advance readPos. A
 * raw pointer into the array therefore goes stale once a later write moves the bytes. ReadToBuff
 * and ReadToBuffUntil hand over their result in one static scratch buffer, so a caller must use or
 * copy it before the next such call.
 */
#include "framework/data/MemoryBuffer.h"

#include <cstring>
#include <limits>
#include <new>

#include "framework/log/Log.h"
#include "framework/data/UnsafeHelper.h"

namespace vantor::CoreFoundation {

namespace {
constexpr char kMemoryReadError[] = "Buffer Error: Read: readPos + readSize great than writePos";
constexpr char kMemoryReadByteError[] = "Buffer Error: ReadByte: readPos great than writePos";
constexpr char kReadPosError[] = "Buffer Error: ReadPos set: value great than writePos";
constexpr char kLengthError[] = "Buffer Error: negative length or offset";
// Concerns the array a caller passes in, whereas the read messages above concern this buffer's
// unread range.
constexpr char kArrayRangeError[] = "Buffer Error: offset + length outside the array";
constexpr char kGrowError[] = "Buffer Error: Reserve: size above the largest buffer";
constexpr char kToByteArrayError[] = "Buffer Error: ToByteArray: readPos + count great than writePos";
}  // namespace

// Does not return, so the code after each check can rely on the value it tested.
void MemoryBuffer::Fail(const char* message) { throw BufferError(message); }

void MemoryBuffer::Open() { throw InvalidOperationError("The method or operation is not implemented."); }
void MemoryBuffer::Close() { throw InvalidOperationError("The method or operation is not implemented."); }

// -1 selects kDefaultSize. 0 is valid and gives an empty array, which Reserve later grows starting
// from defaultSize.
MemoryBuffer::MemoryBuffer(int initSize) {
    if (initSize < -1) Fail(kLengthError);
    buffer = std::make_shared<ByteArray>(size_t(initSize == -1 ? kDefaultSize : initSize));
}

MemoryBuffer::MemoryBuffer(ByteArrayPtr bufferIn) {
    buffer = bufferIn ? std::move(bufferIn) : std::make_shared<ByteArray>();
    // Positions and capacity are ints, so a larger array could not be addressed.
    if (buffer->size() > size_t(std::numeric_limits<int>::max())) Fail(kGrowError);
    writePos = int(buffer->size());
}

MemoryBuffer::MemoryBuffer(ByteArrayPtr bufferIn, int offset, int dataSize) {
    buffer = bufferIn ? std::move(bufferIn) : std::make_shared<ByteArray>();
    Reset(buffer, offset, dataSize);
}

// Clone needs a non-null array to reserve in, hence the empty one. Listeners and the size-only
// mode are not taken over from rhs.
MemoryBuffer::MemoryBuffer(const MemoryBuffer& rhs) : buffer(std::make_shared<ByteArray>()) { Clone(rhs); }

// The position may also move back, to read again bytes that no compaction or growth has dropped
// yet. The listener runs even when the value is unchanged.
void MemoryBuffer::SetReadPos(int value) {
    if (value > writePos) Fail(kReadPosError);
    if (value < 0) Fail(kLengthError);
    readPos = value;
    if (OnReadPosChange) OnReadPosChange(value);
}

bool MemoryBuffer::Append(const uint8_t* src, int length, bool notify) {
    if (length < 0) Fail(kLengthError);
    // A source inside our own array must survive a compaction or growth.
    const uint8_t* base = buffer->data();
    const bool own = src && src >= base && src < base + buffer->size();
    // Measured from readPos because Reserve moves the unread bytes as one block. With readPos 100
    // and a source at index 150 the offset is 50; after compaction readPos is 0 and the source is
    // found at index 50.
    const ptrdiff_t srcOffset = own ? src - (base + readPos) : 0;
    Reserve(length);
    if (own) src = buffer->data() + readPos + srcOffset;
    if (isGettingSize) {
        // Compared by subtraction, since needSize + length could overflow an int.
        if (length > std::numeric_limits<int>::max() - needSize) Fail(kGrowError);
        needSize += length;
        return false;
    }
    // A null source skips the copy but still advances writePos; Fill uses this to claim room and
    // then sets the bytes itself.
    if (src && length > 0) std::memcpy(buffer->data() + writePos, src, size_t(length));
    writePos += length;
    if (notify) NotifyWrite();
    return true;
}

void MemoryBuffer::Write(const ByteArray& bytes, int offset, int length) {
    if (offset < 0 || length < 0) Fail(kLengthError);
    // Added as size_t, because two large ints could overflow when summed as int.
    if (size_t(offset) + size_t(length) > bytes.size()) Fail(kArrayRangeError);
    Write(bytes.data(), offset, length);
}

void MemoryBuffer::Write(const uint8_t* bytes, int offset, int length) {
    if (offset < 0) Fail(kLengthError);
    Append(bytes ? bytes + offset : nullptr, length, true);
}

void MemoryBuffer::Fill(uint8_t value, int count) {
    // False means the size-only mode just counted the bytes, so there is no new range to set.
    if (!Append(nullptr, count, false)) return;
    std::memset(buffer->data() + writePos - count, value, size_t(count));
    // Held back until the bytes are set, so a listener that looks at the buffer sees the filled
    // values.
    NotifyWrite();
}

void MemoryBuffer::WriteUnsafeBuff(const void* pointer, int offset, int length) {
    if (offset < 0) Fail(kLengthError);
    Append(pointer ? static_cast<const uint8_t*>(pointer) + offset : nullptr, length, true);
}

void MemoryBuffer::WriteUnsafeBuffWithoutNotify(const void* pointer, int offset, int length) {
    if (offset < 0) Fail(kLengthError);
    Append(pointer ? static_cast<const uint8_t*>(pointer) + offset : nullptr, length, false);
}

void MemoryBuffer::WriteByteWithoutNotify(uint8_t value) { Append(&value, 1, false); }

void MemoryBuffer::CheckRead(int length, const char* message) const {
    if (length < 0) Fail(kLengthError);
    // Compares with the unread count rather than adding length to readPos, which could overflow.
    // Reading exactly what is left is allowed.
    if (length > writePos - readPos) Fail(message);
}

int MemoryBuffer::Read(uint8_t* bytes, int offset, int length) {
    CheckRead(length, kMemoryReadError);
    if (offset < 0) Fail(kLengthError);
    // A null destination skips the copy while readPos still advances, so the bytes are consumed.
    if (bytes && length > 0) std::memcpy(bytes + offset, buffer->data() + readPos, size_t(length));
    readPos += length;
    NotifyRead();
    return length;
}

int MemoryBuffer::Read(ByteArray& bytes, int offset, int length) {
    if (offset < 0 || length < 0) Fail(kLengthError);
    // The pointer form called below cannot know the size of the destination, so the range is
    // checked here.
    if (size_t(offset) + size_t(length) > bytes.size()) Fail(kArrayRangeError);
    return Read(bytes.data(), offset, length);
}

// Leaves the listener to the caller: ReadToBuffUntil reads many bytes this way and notifies once
// at its end.
uint8_t MemoryBuffer::ReadByteWithoutNotify() {
    if (readPos >= writePos) Fail(kMemoryReadByteError);
    return (*buffer)[size_t(readPos++)];
}

MemoryBuffer& MemoryBuffer::ReadToBuff(int length) {
    MemoryBuffer& temp = TempBuffer();
    CheckRead(length, kMemoryReadError);  // before the scratch buffer is emptied: it may be this one
    if (&temp == this) {
        // The scratch buffer read into itself: keep exactly those bytes.
        std::memmove(buffer->data(), buffer->data() + readPos, size_t(length));
        // With readPos 10, writePos 50 and length 8, the bytes at 10 to 17 now lie at 0 to 7, and
        // the positions become 0 and 8. This path calls no listener.
        readPos = 0;
        writePos = length;
        return temp;
    }
    temp.Reset();
    temp.Write(buffer->data() + readPos, 0, length);
    readPos += length;
    NotifyRead();
    return temp;
}

// The ending byte is consumed and copied as well: from 5, 6, 0, 7 with untilByte 0 the scratch
// buffer receives 5, 6, 0, and 7 stays unread.
MemoryBuffer& MemoryBuffer::ReadToBuffUntil(uint8_t untilByte) {
    MemoryBuffer& temp = TempBuffer();
    temp.Reset();
    for (;;) {
        // Past the end raises after everything left has been moved to the scratch buffer.
        uint8_t b = ReadByteWithoutNotify();
        temp.WriteByteWithoutNotify(b);
        if (b == untilByte) break;
    }
    NotifyRead();
    return temp;
}

// Copies the unread bytes without consuming them; readPos stays where it is.
ByteArray MemoryBuffer::ToByteArray() const { return ByteArray(buffer->begin() + readPos, buffer->begin() + writePos); }

ByteArray MemoryBuffer::ToByteArray(int count) const {
    if (count < 0) Fail(kLengthError);
    if (count > writePos - readPos) Fail(kToByteArrayError);
    return ByteArray(buffer->begin() + readPos, buffer->begin() + readPos + count);
}

// Prefers the cheapest way to make room: use the free tail, then reuse the consumed space at the
// front, then allocate. A negative need is ignored.
void MemoryBuffer::Reserve(int need) {
    if (need < 0) return;
    const int space = Capacity() - writePos;
    if (space > need) return;
    // Compaction is enough here, as it adds readPos to the free space. With capacity 1024,
    // writePos 1000, readPos 600 and need 100, the 24 free bytes become 624 after moving 400
    // bytes.
    if (readPos > need) {
        MoveDataToBegin();
        return;
    }
    if (space == need) {
        // The bytes fit exactly, so moving is optional and done when much of the array is
        // consumed: with capacity 30000, readPos must be above 10000.
        if (readPos > 4096 && readPos > Capacity() / 3) MoveDataToBegin();
        return;
    }
    // Counts the unread bytes and the new ones, as the consumed front is not carried over. 64-bit
    // arithmetic keeps this sum and the growth steps below from overflowing.
    const int64_t want = int64_t(Size()) + need;
    if (want > std::numeric_limits<int>::max()) Fail(kGrowError);
    // From 1024, a want of 1100 gives 2048. From 65536, a want of 70000 takes two steps of 4096
    // and gives 73728.
    int64_t cap = Capacity() > 0 ? Capacity() : defaultSize;
    while (cap < want) cap = cap < 65536 ? cap * 2 : cap + 4 * int64_t(memAlignSize);
    // The clamped size still holds want, which was checked against the same limit above.
    if (cap > std::numeric_limits<int>::max()) cap = std::numeric_limits<int>::max();
    ByteArrayPtr grown;
    // Allocation comes before any member changes, so when it throws, the buffer keeps its old
    // array and positions.
    try {
        grown = std::make_shared<ByteArray>(size_t(cap));
    } catch (const std::exception& e) {
        Log::Error(e.what());
        throw;
    }
    const int size = Size();
    if (size > 0) std::memcpy(grown->data(), buffer->data() + readPos, size_t(size));
    // Replaces the pointer and leaves the old array alone: another buffer sharing it through Reset
    // keeps its data, and the two stop sharing from here on.
    buffer = std::move(grown);
    // Unlike MoveDataToBegin, growth moves the positions without calling the listeners.
    readPos = 0;
    writePos = size;
}

void MemoryBuffer::MoveDataToBegin() {
    if (readPos == 0) return;
    const int size = Size();
    // memmove: the target lies before the source, so a forward copy is what this does anyway.
    if (size > 0) std::memmove(buffer->data(), buffer->data() + readPos, size_t(size));
    writePos = size;
    // Both positions are final before the first listener runs, so Size gives the right count
    // inside either callback.
    readPos = 0;
    NotifyRead();
    NotifyWrite();
}

void MemoryBuffer::Reset(ByteArrayPtr newRefBuffer, int dataOffset, int dataSize) {
    // A null array becomes an empty one, for which the checks below accept only offset 0 and size
    // 0.
    if (!newRefBuffer) newRefBuffer = std::make_shared<ByteArray>();
    if (dataOffset < 0 || dataSize < 0) Fail(kLengthError);
    if (size_t(dataOffset) + size_t(dataSize) > newRefBuffer->size()) Fail(kArrayRangeError);
    if (newRefBuffer->size() > size_t(std::numeric_limits<int>::max())) Fail(kGrowError);
    // Assigned after all the checks, so a rejected range leaves the old array and positions in
    // place.
    buffer = std::move(newRefBuffer);
    readPos = dataOffset;
    writePos = dataOffset + dataSize;
}

// The positions are copied once and then move independently in each buffer.
void MemoryBuffer::Reset(const MemoryBuffer& rhs) {
    buffer = rhs.buffer;
    readPos = rhs.readPos;
    writePos = rhs.writePos;
}

void MemoryBuffer::Clone(const MemoryBuffer& rhs) {
    // Resetting first would empty the source when a buffer is cloned onto itself.
    if (&rhs == this) return;
    Reset();
    const int size = rhs.Size();
    // Both positions are 0 at this point, so Reserve has no unread bytes to keep and the copy can
    // start at index 0.
    Reserve(size);
    if (size > 0) std::memcpy(buffer->data(), rhs.buffer->data() + rhs.readPos, size_t(size));
    writePos = size;
}

MemoryBuffer& MemoryBuffer::TempBuffer() {
    // Created on first use with the default capacity. Its array keeps its grown size between uses,
    // because Reset() just clears the positions.
    static MemoryBuffer temp(-1);
    return temp;
}

uint32_t MemoryBuffer::ReadSlow(uint8_t* buf, uint32_t len) {
    // Checked before the cast, since a larger value would not fit the int that Read takes.
    if (len > uint32_t(std::numeric_limits<int>::max())) Fail(kMemoryReadError);
    return uint32_t(Read(buf, 0, int(len)));
}

void MemoryBuffer::WriteSlow(const uint8_t* buf, uint32_t len) {
    if (len > uint32_t(std::numeric_limits<int>::max())) Fail(kGrowError);
    Write(buf, 0, int(len));
}

// Peeks without consuming: with 10 unread bytes and *len 4 it returns the read position and sets
// *len to 10. On null, *len is unchanged. The caller then passes the count it used to Consume,
// before any write that could move the bytes.
const uint8_t* MemoryBuffer::Borrow(uint32_t* len) const {
    if (!len || *len > uint32_t(Size())) return nullptr;
    *len = uint32_t(Size());
    return buffer->data() + readPos;
}

void MemoryBuffer::Consume(uint32_t len) {
    if (len > uint32_t(Size())) Fail(kMemoryReadError);
    readPos += int(len);
    NotifyRead();
}

}  // namespace vantor::CoreFoundation

namespace vantor::CoreFoundation {

// Scripts see byte arrays as strings of bytes.
VANTOR_DEFINE_SYSTEM_TYPE(MemoryBuffer, "MemoryBuffer", void)
namespace {
// Script bytes are Lua strings: the buffer gets its own copy to adopt.
ByteArrayPtr BytesOf(const std::string& s) { return std::make_shared<ByteArray>(s.begin(), s.end()); }
std::string StringOf(const ByteArray& a) { return std::string(a.begin(), a.end()); }
// The process-wide scratch buffer as a script object; it lives as long as the process.
std::shared_ptr<MemoryBuffer> Shared(MemoryBuffer& b) {
    // Aliases an empty owner, so the pointer is usable but holds no reference count and never
    // deletes the static buffer.
    return std::shared_ptr<MemoryBuffer>(std::shared_ptr<void>(), &b);
}
// Turns a nil script argument into an error that names the member, before anything dereferences
// it.
MemoryBuffer& Checked(const std::shared_ptr<MemoryBuffer>& b, const char* member) {
    if (!b) throw NullReferenceError(std::string("MemoryBuffer.") + member + ": the buffer is nil");
    return *b;
}
}  // namespace

// Repeated names register overloads that differ in their parameters. Byte results reach scripts as
// copied strings, so changing one does not touch the buffer.
void MemoryBuffer::Bind(engine::ClassBuilder<MemoryBuffer>& b) {
    b.StaticMethod("New", [] { return std::make_shared<MemoryBuffer>(); })
        .StaticMethod("New", [](int initSize) { return std::make_shared<MemoryBuffer>(initSize); })
        .StaticMethod("New", [](const std::string& bytes) { return std::make_shared<MemoryBuffer>(BytesOf(bytes)); })
        .StaticMethod("New",
                      [](const std::string& bytes, int offset, int dataSize) {
                          return std::make_shared<MemoryBuffer>(BytesOf(bytes), offset, dataSize);
                      })
        .StaticMethod("New", [](std::shared_ptr<MemoryBuffer> rhs) {
            if (!rhs) throw NullReferenceError("MemoryBuffer.New: the buffer to copy is nil");
            return std::make_shared<MemoryBuffer>(*rhs);
        });
    b.Property("ReadPos", &MemoryBuffer::ReadPos, &MemoryBuffer::SetReadPos)
        .Property("WritePos", &MemoryBuffer::WritePos)
        .Property("Size", &MemoryBuffer::Size)
        .Property("Capacity", &MemoryBuffer::Capacity)
        .Property("Space", &MemoryBuffer::Space)
        .Property("PreSpace", &MemoryBuffer::PreSpace)
        .Method("Write",
                [](MemoryBuffer& m, const std::string& bytes) {
                    m.Write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, int(bytes.size()));
                })
        .Method("Fill", [](MemoryBuffer& m, int value, int count) { m.Fill(uint8_t(value), count); })
        .Method("Read",
                [](MemoryBuffer& m, int length) {
                    // A negative length must not become a huge size_t here; it makes an empty
                    // string, and Read below then raises the length error.
                    std::string out(size_t(std::max(length, 0)), '\0');
                    m.Read(reinterpret_cast<uint8_t*>(out.data()), 0, length);
                    return out;
                })
        .Method("ToByteArray",
                [](MemoryBuffer& m) {
                    ByteArray a = m.ToByteArray();
                    return std::string(a.begin(), a.end());
                })
        .Method("Write",
                [](MemoryBuffer& m, const std::string& bytes, int offset, int length) {
                    // The pointer form of Write does not know where the string ends, so the whole
                    // range is checked here.
                    if (offset < 0 || length < 0 || size_t(offset) + size_t(length) > bytes.size())
                        throw ArgumentError("MemoryBuffer.Write: offset and length lie outside the bytes");
                    m.Write(reinterpret_cast<const uint8_t*>(bytes.data()), offset, length);
                })
        .Method("WriteByteWithoutNotify", [](MemoryBuffer& m, int value) { m.WriteByteWithoutNotify(uint8_t(value)); })
        .Method("ReadByteWithoutNotify", [](MemoryBuffer& m) { return int(m.ReadByteWithoutNotify()); })
        .Method("ReadToBuff", [](MemoryBuffer& m, int length) { return Shared(m.ReadToBuff(length)); })
        .Method("ReadToBuffUntil",
                [](MemoryBuffer& m, int untilByte) { return Shared(m.ReadToBuffUntil(uint8_t(untilByte))); })
        .Method("ToByteArray", [](MemoryBuffer& m, int count) { return StringOf(m.ToByteArray(count)); })
        .Method("GetBuffer", [](MemoryBuffer& m) { return StringOf(*m.GetBuffer()); })
        .Property("Buff", [](MemoryBuffer& m) { return StringOf(*m.Buff()); })
        .Property("IsOpen", &MemoryBuffer::IsOpen)
        .Method("Open", &MemoryBuffer::Open)
        .Method("Close", &MemoryBuffer::Close)
        .Property(
            "OnReadPosChange", [](MemoryBuffer& m) { return m.OnReadPosChange; },
            [](MemoryBuffer& m, std::function<void(int)> f) { m.OnReadPosChange = std::move(f); })
        .Property(
            "OnWritePosChange", [](MemoryBuffer& m) { return m.OnWritePosChange; },
            [](MemoryBuffer& m, std::function<void(int)> f) { m.OnWritePosChange = std::move(f); })
        .Method("Reset",
                [](MemoryBuffer& m, const std::string& bytes, int offset, int dataSize) {
                    // Tested before BytesOf copies the string, so a bad range costs no allocation
                    // and is reported as an ArgumentError.
                    if (offset < 0 || dataSize < 0 || size_t(offset) + size_t(dataSize) > bytes.size())
                        throw ArgumentError("MemoryBuffer.Reset: offset and size lie outside the bytes");
                    m.Reset(BytesOf(bytes), offset, dataSize);
                })
        .Method("Reset", [](MemoryBuffer& m, std::shared_ptr<MemoryBuffer> rhs) { m.Reset(Checked(rhs, "Reset")); })
        .Method("Clone", [](MemoryBuffer& m, std::shared_ptr<MemoryBuffer> rhs) { m.Clone(Checked(rhs, "Clone")); })
        .StaticProperty<std::shared_ptr<MemoryBuffer>>("TempBuffer", [] { return Shared(MemoryBuffer::TempBuffer()); })
        .Method("Reserve", &MemoryBuffer::Reserve)
        .Method("MoveDataToBegin", &MemoryBuffer::MoveDataToBegin)
        .Method("Reset", [](MemoryBuffer& m) { m.Reset(); })
        .Method("GetSizeBegin", &MemoryBuffer::GetSizeBegin)
        .Method("GetSizeEnd", &MemoryBuffer::GetSizeEnd);
}

}  // namespace vantor::CoreFoundation
