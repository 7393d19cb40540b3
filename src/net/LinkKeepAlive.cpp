#include "net/LinkKeepAlive.h"

#include <cstring>

#include "net/PacketCodec.h"

namespace vantor::net {

void ResendLog::Record(PacketHeader h, const uint8_t* body, int bodyLen, bool closesSpan, uint64_t tick) {
    h.flag = 0;
    AppendPacket(data_, h, body, bodyLen);
    openSpanBytes_ += PacketHeader::kSize + bodyLen;
    if (!closesSpan) return;
    const uint32_t size = uint32_t(openSpanBytes_);
    spans_.WriteUnsafeBuff(&size, 0, 4);
    spans_.WriteUnsafeBuff(&tick, 0, 8);
    openSpanBytes_ = 0;
}

ResendLog::DropResult ResendLog::DropOldestSpan(uint64_t& sentTick) {
    if (spans_.Size() < kSpanRecordSize) return DropResult::NoSpan;
    const uint8_t* rec = spans_.Data() + spans_.ReadPos();
    uint32_t size;
    std::memcpy(&size, rec, 4);
    std::memcpy(&sentTick, rec + 4, 8);
    spans_.Read(nullptr, 0, kSpanRecordSize);
    if (spans_.Size() == 0) spans_.Reset();
    if (uint32_t(data_.Size()) < size) return DropResult::ShortLog;
    data_.Read(nullptr, 0, int(size));
    if (data_.ReadPos() >= kCompactAfter) data_.MoveDataToBegin();
    return DropResult::Dropped;
}

void ResendLog::CopyFrom(const ResendLog& other) {
    data_.Reset();
    data_.Write(other.data_.Data() + other.data_.ReadPos(), 0, other.data_.Size());
    spans_.Reset();
    spans_.Write(other.spans_.Data() + other.spans_.ReadPos(), 0, other.spans_.Size());
    openSpanBytes_ = other.openSpanBytes_;
}

}  // namespace vantor::net
