#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/pool/LookAsideList.h"

using namespace vantor::CoreFoundation;

namespace {
struct Item {
    int v = 0;
};
struct Base {
    virtual ~Base() = default;
    int b = 1;
};
struct Other {
    virtual ~Other() = default;
    int o = 2;
};
struct Derived : Other, Base {
    int d = 3;
};
}  // namespace

TEST(LookAsideList, StackOrderCapacityAndFlush) {
    LookAsideList<Item> list;
    auto fresh = list.Pop();
    ASSERT_TRUE(fresh);
    auto a = std::make_unique<Item>(Item{1});
    auto b = std::make_unique<Item>(Item{2});
    Item* pa = a.get();
    Item* pb = b.get();
    EXPECT_TRUE(list.Push(std::move(a)));
    EXPECT_TRUE(list.Push(std::move(b)));
    EXPECT_EQ(list.Pop().get(), pb);
    EXPECT_EQ(list.Pop().get(), pa);
    EXPECT_EQ(list.Count(), 0);

    list.Capacity = 2;
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(list.Push(std::make_unique<Item>(Item{10 + i})));
    EXPECT_FALSE(list.Push(std::make_unique<Item>(Item{99})));
    EXPECT_EQ(list.Count(), 2);
    std::vector<int> seen;
    list.Flush([&](std::unique_ptr<Item>& it) { seen.push_back(it->v); });
    EXPECT_EQ(seen, (std::vector<int>{10, 11}));  // oldest first
    EXPECT_EQ(list.Count(), 0);

    LookAsideList<Item> manual(false);
    EXPECT_EQ(manual.Pop(), nullptr);
}

TEST(LookAsideList, ArraysAndTypedPool) {
    LookAsideArrayList<int> arrays(2, true);
    EXPECT_EQ(arrays.Pop()->size(), 2u);
    arrays.Push(std::make_unique<std::vector<int>>(5, 7));
    EXPECT_EQ(arrays.Pop()->size(), 5u);  // pushed arrays come back as they are

    ObjectPool pool;
    pool.autoGenerate = false;
    EXPECT_EQ(pool.Get<Item>(), nullptr);
    auto item = std::make_shared<Item>(Item{4});
    pool.Free(item);
    EXPECT_EQ(pool.Get<Item>(), item);

    // A derived object freed through a base pointer goes to its own list, at its own address.
    auto d = std::make_shared<Derived>();
    pool.Free(std::shared_ptr<Base>(d));
    EXPECT_EQ(pool.Get<Base>(), nullptr);
    auto back = pool.Get<Derived>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back.get(), d.get());
    EXPECT_EQ(back->d, 3);
    EXPECT_EQ(back->o, 2);

    ObjectPool gen;
    EXPECT_NE(gen.Get<Item>(), nullptr);
}
