#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "MathTestSupport.h"
#include "engine/math/Random.h"

namespace vantor::engine {
namespace {

TEST(MathRandom, SeedDeterminesSequence) {
    Random::InitState(42);
    std::vector<float> a;
    for (int i = 0; i < 20; ++i) a.push_back(Random::value());
    Random::State mid = Random::state();
    float next = Random::value();

    Random::InitState(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::value(), a[i]);
    Random::set_state(mid);
    EXPECT_EQ(Random::value(), next);

    Random::InitState(43);
    int same = 0;
    for (int i = 0; i < 20; ++i) same += Random::value() == a[i];
    EXPECT_LT(same, 3);

    Random::InitState(0);  // seed 0 still produces numbers
    std::set<float> seen;
    for (int i = 0; i < 10; ++i) seen.insert(Random::value());
    EXPECT_GT(seen.size(), 8u);
    Random::set_state({0, 0, 0, 0});  // the stuck state is refused
    EXPECT_NE(Random::value(), Random::value());
}

TEST(MathRandom, Ranges) {
    Random::InitState(7);
    double sum = 0;
    std::set<int> ints, reversed;
    for (int i = 0; i < 20000; ++i) {
        float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        float f = Random::Range(-2.5f, 4.0f);
        ASSERT_GE(f, -2.5f);
        ASSERT_LE(f, 4.0f);
        ints.insert(Random::Range(-3, 4));
        reversed.insert(Random::Range(5, 2));
    }
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
    EXPECT_EQ(ints, (std::set<int>{-3, -2, -1, 0, 1, 2, 3}));  // max excluded
    EXPECT_EQ(reversed, (std::set<int>{3, 4, 5}));
    EXPECT_EQ(Random::Range(9, 9), 9);
    EXPECT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
    for (int i = 0; i < 1000; ++i) {
        int r = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(r, INT_MAX);
        ASSERT_LT(Random::Range(INT_MAX, INT_MIN), INT_MAX + 0LL + 1);
        ASSERT_GT(Random::Range(INT_MAX, INT_MIN), INT_MIN);
    }
}

TEST(MathRandom, ShapesAndRotations) {
    Random::InitState(99);
    Vector3 mean;
    for (int i = 0; i < 5000; ++i) {
        Vector3 s = Random::onUnitSphere();
        ASSERT_NEAR(s.magnitude(), 1.0f, 1e-5f);
        mean += s;
        ASSERT_LE(Random::insideUnitSphere().magnitude(), 1.0f + 1e-6f);
        ASSERT_LE(Random::insideUnitCircle().magnitude(), 1.0f + 1e-6f);
        Quaternion q = Random::rotation();
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    EXPECT_LT((mean / 5000).magnitude(), 0.05f);
    // Inside the unit circle is spread over the area: about a quarter within radius 0.5.
    int inner = 0;
    for (int i = 0; i < 4000; ++i) inner += Random::insideUnitCircle().magnitude() < 0.5f;
    EXPECT_NEAR(inner / 4000.0, 0.25, 0.03);
}

}  // namespace
}  // namespace vantor::engine
