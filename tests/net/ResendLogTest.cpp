#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/LinkKeepAlive.h"

namespace vantor::net {
namespace {

// Spans of sent packets, closed by pings, dropped oldest first by pongs; a reuse copies what is
// left, including the span still open.
TEST(ResendLogTest, PongsDropTheOldestSpanAndAReuseTakesTheRest) {
    ResendLog log;
    const uint8_t body[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PacketHeader h;
    h.flag = PF_ENCRYPT | PF_COMPRESS;
    auto send = [&](int len, bool ping, uint64_t tick) {
        h.bodyLen = len;
        ++h.seqNo;
        log.Record(h, body, len, ping, tick);
    };
    send(8, false, 0);
    send(3, true, 100);  // first span: two packets
    send(5, true, 250);  // second span: one packet
    send(2, false, 0);  // open
    const int first = 2 * PacketHeader::kSize + 8 + 3, second = PacketHeader::kSize + 5;
    const int open = PacketHeader::kSize + 2;
    ASSERT_EQ(log.Size(), first + second + open);
    EXPECT_EQ(log.SpanCount(), 2);
    EXPECT_EQ(log.OpenSpanBytes(), open);
    // Flags are cleared in the copies: the bundle codes them afresh.
    EXPECT_EQ(PacketHeader::Read(log.Data()).flag, 0);

    uint64_t tick = 0;
    EXPECT_EQ(log.DropOldestSpan(tick), ResendLog::DropResult::Dropped);
    EXPECT_EQ(tick, 100u);
    EXPECT_EQ(log.Size(), second + open);
    EXPECT_EQ(PacketHeader::Read(log.Data()).seqNo, 3);

    ResendLog taken;
    taken.CopyFrom(log);
    EXPECT_EQ(taken.Size(), second + open);
    EXPECT_EQ(std::memcmp(taken.Data(), log.Data(), size_t(log.Size())), 0);
    EXPECT_EQ(taken.OpenSpanBytes(), open);

    EXPECT_EQ(log.DropOldestSpan(tick), ResendLog::DropResult::Dropped);
    EXPECT_EQ(tick, 250u);
    EXPECT_EQ(log.Size(), open);
    EXPECT_EQ(log.DropOldestSpan(tick), ResendLog::DropResult::NoSpan);  // a pong never asked for
    EXPECT_EQ(log.Size(), open);

    EXPECT_EQ(taken.DropOldestSpan(tick), ResendLog::DropResult::Dropped);
    EXPECT_EQ(tick, 250u);
}

}  // namespace
}  // namespace vantor::net
