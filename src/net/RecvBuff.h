#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Error.h"

namespace vantor::net {

// The receive array of a link: unread bytes lie in buff[readPos, writePos). Packets are framed in
// place; the array is compacted only when its front has been consumed far enough.
// Not thread-safe: a link's receive chain (the I/O thread) owns it.
class RecvBuff {
public:
    static constexpr int kDefaultSize = 16384;

    RecvBuff() : RecvBuff(kDefaultSize) {}
    explicit RecvBuff(int initSize) : buff(size_t(initSize > 0 ? initSize : 0)) {}

    int Capacity() const { return int(buff.size()); }
    int Size() const { return size; }
    int ReadPos() const { return readPos; }
    int WritePos() const { return writePos; }
    int PreFreeSpace() const { return readPos; }
    uint8_t* Data() { return buff.data(); }
    const uint8_t* Data() const { return buff.data(); }

    int LeftSpace() const { return Capacity() - writePos; }
    // Makes at least n bytes free at the end: keeps the array when they are, else a new array of
    // exactly Size() + n bytes holds the unread bytes at its start (it may shrink).
    void SetLeftSpace(int n);
    void SetWritePos(int v);  // raises InvalidOperationError past the capacity
    void SetReadPos(int v);  // raises InvalidOperationError past writePos
    void MoveDataToBegin();

private:
    std::vector<uint8_t> buff;
    int size = 0;
    int readPos = 0;
    int writePos = 0;
};

}  // namespace vantor::net
