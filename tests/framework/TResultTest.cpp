/*
 * Checks the small result, pair, point and list types: conversions between value types, equality
 * and hashing, and buffers that several calls share. The sharing is what callers must know: a list
 * returned by TList can be overwritten by a later call.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "framework/values/Point.h"
#include "framework/values/ResultPair.h"
#include "framework/values/TArray.h"
#include "framework/values/TList.h"
#include "framework/values/TPair.h"
#include "framework/values/TResult.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Variant;

TEST(TResult, SucceedFailedAndCasts) {
    auto ok = TResult<int>::Succeed(7);
    EXPECT_TRUE(ok.Result());
    EXPECT_EQ(ok.Value(), 7);
    EXPECT_FALSE(TResult<int>::Failed.Result());
    EXPECT_EQ(TResult<int>::Failed.Value(), 0);
    EXPECT_DOUBLE_EQ(ok.To<double>().Value(), 7.0);

    // Untyped values: nil stays empty, the right kind converts, the wrong kind is an error.
    TResult<Variant> boxed(true, Variant("x"));
    EXPECT_EQ(boxed.To<std::string>().Value(), "x");
    EXPECT_THROW(boxed.To<int>(), ArgumentError);
    EXPECT_EQ(TResult<Variant>(true, Variant()).To<std::string>().Value(), "");

    ResultPair<> rp(Variant(5), true);
    EXPECT_TRUE(rp.Result);
    EXPECT_EQ(rp.To<int>().Value, 5);
    ResultPair<int, int> state(3, 2);
    // The second type argument converts the result as well: 2 is not zero, so it becomes true,
    // while 3 becomes 3.0.
    auto swapped = state.To<double, bool>();
    EXPECT_DOUBLE_EQ(swapped.Value, 3.0);
    EXPECT_TRUE(swapped.Result);
    EXPECT_FALSE(ResultPair<std::string>::Failed.Result);

    TPair<std::string, Variant> kv("k", Variant(9));
    EXPECT_EQ((kv.To<std::string, int>().Value), 9);
    EXPECT_EQ((TPair<int, int>::Default), (TPair<int, int>(0, 0)));
}

TEST(Point, EqualityTextAndHash) {
    EXPECT_EQ(Point(3, -1).ToString(), "x=3, y=-1");
    EXPECT_TRUE(Point(3, -1) == Point(3, -1));
    EXPECT_TRUE(Point(3, -1) != Point(-1, 3));
    std::unordered_set<Point> set{Point(1, 2), Point(2, 1), Point(1, 2)};
    // Coordinates are ordered, so (1, 2) and (2, 1) differ; only the repeated (1, 2) is dropped.
    EXPECT_EQ(set.size(), 2u);
}

TEST(TArrayAndTList, SharedStorage) {
    std::vector<int> a{1, 5, 9};
    EXPECT_TRUE(TArray<int>::Contains(a, 5));
    EXPECT_FALSE(TArray<int>::Contains(a, 4));
    TArray<int>::Reset(a);
    EXPECT_EQ(a, (std::vector<int>{0, 0, 0}));
    TArray<int>::Reset(a, 4);
    EXPECT_EQ(a, (std::vector<int>{4, 4, 4}));
    TArray<int>::Reset(std::span<int>());  // nothing to reset
    EXPECT_TRUE(TArray<int>::Empty().empty());

    std::vector<int> l1{1, 2, 3}, l2{7, 8, 9};
    std::vector<int>& r1 = TList<int>::ToArray(l1);
    std::vector<int>& r2 = TList<int>::ToArray(l2);
    // Lists of equal length share one array, so the second call overwrites what r1 showed: it now
    // holds 7, 8, 9. Copy the items before the next call if they must last.
    EXPECT_EQ(&r1, &r2);
    EXPECT_EQ(r1, l2);
    EXPECT_EQ(TList<int>::ToArray(std::vector<int>{4}).size(), 1u);
    EXPECT_EQ(r1, l2);  // another length has its own array

    std::vector<int>& t = TList<int>::TempRange(l1);
    EXPECT_EQ(&t, &TList<int>::Temp());
    EXPECT_EQ(t, l1);
    // t is the shared temporary list itself, so clearing it before reading the source would lose
    // the items.
    EXPECT_EQ(TList<int>::TempRange(t), l1);  // refilling from itself keeps the items
}
