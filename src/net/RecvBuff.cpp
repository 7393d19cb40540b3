/*
 * Moves the read and write positions of the receive array and makes room at its end, keeping size
 * equal to writePos - readPos after each change.
 */
#include "net/RecvBuff.h"

#include <cstring>

#include "framework/log/Log.h"

namespace vantor::net {

using CoreFoundation::Log;

void RecvBuff::SetLeftSpace(int n) {
    // With capacity 100, readPos 60 and writePos 90, asking for 20 finds 10 free, so 30 + 20 = 50
    // bytes are allocated and writePos becomes 30.
    if (n < 0 || LeftSpace() >= n) return;
    std::vector<uint8_t> fresh(size_t(size) + size_t(n));
    if (size > 0) std::memcpy(fresh.data(), buff.data() + readPos, size_t(size));
    buff.swap(fresh);
    readPos = 0;
    writePos = size;
}

static void PositionError(const char* message) {
    InvalidOperationError e(message);
    Log::Error(e.what());
    throw e;
}

void RecvBuff::SetWritePos(int v) {
    if (v < readPos || v > Capacity()) PositionError("接收缓冲, 写入位置设置错误.");
    writePos = v;
    size = v - readPos;
}

void RecvBuff::SetReadPos(int v) {
    if (v < 0 || v > writePos) PositionError("接收缓冲, 读取位置设置错误.");
    readPos = v;
    size = writePos - v;
}

void RecvBuff::MoveDataToBegin() {
    if (readPos == 0) return;
    if (size > 0) std::memmove(buff.data(), buff.data() + readPos, size_t(size));
    readPos = 0;
    writePos = size;
}

}  // namespace vantor::net
