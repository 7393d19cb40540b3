#include <gtest/gtest.h>

#include <chrono>

#include "framework/tools/UniqueId.h"

using namespace vantor::CoreFoundation;

TEST(UniqueId, CountsWrapsAndSkipsHeldIds) {
    UniqueId ids;
    EXPECT_EQ(ids.Generate(), 1);
    EXPECT_EQ(ids.Generate(), 2);
    EXPECT_FALSE(ids.Collect(2));  // first-cycle ids are never pooled

    ids.SetCurrentIdForTests(2147483646);
    EXPECT_EQ(ids.Generate(), 2147483647);
    EXPECT_EQ(ids.Generate(), -2147483647 - 1);  // through the negative range
    ids.SetCurrentIdForTests(-2);
    EXPECT_EQ(ids.Generate(), UniqueId::Invalid);  // -1 is issued too
    EXPECT_EQ(ids.Generate(), 1);  // 0 never
    EXPECT_EQ(ids.loopIndex(), 1);

    // Second cycle: 2 and 3 are issued and held; the next pass skips them until collected.
    EXPECT_EQ(ids.Generate(), 2);
    EXPECT_EQ(ids.Generate(), 3);
    EXPECT_TRUE(ids.Collect(2));
    EXPECT_FALSE(ids.Collect(2));
    ids.SetCurrentIdForTests(1);
    EXPECT_EQ(ids.Generate(), 2);  // collected: free again
    EXPECT_EQ(ids.Generate(), 4);  // 3 still held
}

TEST(UniqueId, TimeIdIsLocalTicksSinceYearOne) {
    const int64_t id = UniqueId::TimeId();
    const int64_t utcTicks = 621355968000000000LL + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                        std::chrono::system_clock::now().time_since_epoch())
                                                            .count() /
                                                        100;
    // Within a day of UTC (any time zone) and after the year 2020.
    EXPECT_LT(std::llabs(id - utcTicks), 864000000000LL);
    EXPECT_GT(id, 637134336000000000LL);
}
