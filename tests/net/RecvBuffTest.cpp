#include <gtest/gtest.h>

#include <cstring>

#include "net/RecvBuff.h"

namespace vantor::net {
namespace {

TEST(RecvBuffTest, LeftSpaceGrowsOnlyWhenTheTailIsShort) {
    RecvBuff b;
    b.SetWritePos(8000);
    b.SetLeftSpace(8192);
    EXPECT_EQ(b.Capacity(), 16384);  // 8,384 bytes free already

    RecvBuff c;
    c.SetWritePos(10000);
    for (int i = 7000; i < 10000; ++i) c.Data()[i] = uint8_t(i);
    c.SetReadPos(7000);
    c.SetLeftSpace(8192);
    EXPECT_EQ(c.Capacity(), 11192);
    EXPECT_EQ(c.ReadPos(), 0);
    EXPECT_EQ(c.WritePos(), 3000);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(c.Data()[i], uint8_t(i + 7000));
}

TEST(RecvBuffTest, PositionsAreChecked) {
    RecvBuff b(100);
    EXPECT_THROW(b.SetWritePos(101), InvalidOperationError);
    b.SetWritePos(50);
    EXPECT_THROW(b.SetReadPos(51), InvalidOperationError);
    b.SetReadPos(20);
    EXPECT_EQ(b.Size(), 30);
    EXPECT_EQ(b.PreFreeSpace(), 20);
    b.MoveDataToBegin();
    EXPECT_EQ(b.ReadPos(), 0);
    EXPECT_EQ(b.WritePos(), 30);
}

}  // namespace
}  // namespace vantor::net
