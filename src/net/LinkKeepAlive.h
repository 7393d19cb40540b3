#pragma once
#include <atomic>
#include <cstdint>

#include "framework/data/MemoryBuffer.h"
#include "net/PacketHeader.h"

namespace vantor::net {

// The heartbeat of one link. Main thread (HandlePackets and the sends it makes), except where a
// field says otherwise.
struct HeartbeatState {
    uint64_t lastAliveSendTick = 0;  // game tick of the last ping sent
    std::atomic<uint64_t> lastAliveRecvTick{0};  // game tick of the last pong; read by the tests' threads
    uint32_t pingSeqNo = 0;  // number of the last ping sent
    uint32_t lastCollectedPingSeq = 0;  // number of the last pong taken
    int pingDelay = 0;  // game ms from the oldest open ping to its pong
    uint8_t pingBody[8] = {}, pongBody[8] = {};  // the bodies handed to Send (copied there)
};

// What a link resuming another one needs. Set on the main thread (Reuse) and read by the receive
// chain (the reuse response), hence atomic.
struct ReuseState {
    std::atomic<bool> reusing{false};
    // The session key this link asked to resume; a response for any other key is ignored.
    std::atomic<uint64_t> requestKey{0};
};

// Copies of the packets a reusable link sent and the server may not have seen yet, cut into
// spans by the pings sent after them: a pong in order proves the oldest span arrived, so it is
// dropped. On reuse the new link sends what is left as one resend bundle. Not thread-safe: the
// owning link guards it with its send-buffer lock.
class ResendLog {
public:
    static constexpr int kInitialSize = 1048576;
    static constexpr int kCompactAfter = 2048;  // consumed bytes before the log moves to the front
    static constexpr int kSpanRecordSize = 12;  // u32 byte count, u64 tick of the ping

    ResendLog() : data_(kInitialSize), spans_(512) {}

    // Keeps a copy of a queued packet with its flags cleared. A ping closes the open span.
    void Record(PacketHeader h, const uint8_t* body, int bodyLen, bool closesSpan, uint64_t tick);

    enum class DropResult { Dropped, NoSpan, ShortLog };
    // Drops the oldest span; sentTick is the tick its ping was sent. NoSpan: nothing was asked
    // (more pongs than pings). ShortLog: the log holds fewer bytes than the span claims (its
    // bookkeeping is broken); the span record is consumed, the bytes are not.
    DropResult DropOldestSpan(uint64_t& sentTick);

    // Takes over another log's content (a reuse).
    void CopyFrom(const ResendLog& other);

    const uint8_t* Data() const { return data_.Data() + data_.ReadPos(); }
    int Size() const { return data_.Size(); }
    int OpenSpanBytes() const { return openSpanBytes_; }
    int SpanCount() const { return spans_.Size() / kSpanRecordSize; }

private:
    CoreFoundation::MemoryBuffer data_;  // packets back to back
    CoreFoundation::MemoryBuffer spans_;  // one record per ping
    int openSpanBytes_ = 0;  // bytes recorded since the last ping
};

}  // namespace vantor::net
