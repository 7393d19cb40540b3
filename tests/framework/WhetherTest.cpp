#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"
#include "framework/FrameworkStates.h"
#include "framework/values/Delegate.h"
#include "framework/application/Singleton.h"
#include "framework/application/Whether.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Console;

TEST(Whether, ModesCombineAnswers) {
    Whether a(Whether::Mode::And, true);
    a.Succeed();
    a.Failed();
    a.Succeed();
    EXPECT_FALSE(a.Value);
    Whether o(Whether::Mode::Or, false);
    o.Failed();
    o.Succeed();
    o.Failed();
    EXPECT_TRUE(o.Value);
    Whether v(true);
    EXPECT_EQ(v.mode, Whether::Mode::Override);
    v.Succeed();
    v.Failed();
    EXPECT_FALSE(v.Value);
    v.Succeed();
    EXPECT_TRUE(v.Value);
}

namespace {
int g_calls = 0;
void Bump(int n) { g_calls += n; }
struct Counter {
    int n = 0;
    void Add(int k) { n += k; }
};
}  // namespace

TEST(Event, OrderRemovalAndSnapshots) {
    Event<int> e;
    std::vector<std::string> order;
    Counter c1, c2;
    Delegate<void(int)> lambda = [&](int) { order.push_back("lambda"); };
    e += Bump;
    e += Delegate<void(int)>::Member(&c1, &Counter::Add);
    e += Delegate<void(int)>::Member(&c2, &Counter::Add);
    e += lambda;
    g_calls = 0;
    e.Invoke(2);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(c1.n, 2);
    EXPECT_EQ(c2.n, 2);
    // The same member on another object is another handler; a copy of a lambda delegate is itself.
    e -= Delegate<void(int)>::Member(&c1, &Counter::Add);
    e -= Delegate<void(int)>(lambda);
    e -= Bump;
    e.Invoke(1);
    EXPECT_EQ(c1.n, 2);
    EXPECT_EQ(c2.n, 3);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(g_calls, 2);

    // A handler added while raising runs from the next raise on.
    Event<> f;
    int late = 0;
    f += [&] { f += [&] { ++late; }; };
    f.Invoke();
    EXPECT_EQ(late, 0);
    f.Invoke();
    EXPECT_EQ(late, 1);
    f.Clear();
    EXPECT_FALSE(f.HasHandlers());
}

// An event that nobody listens to skips its snapshot: emptying it (by removal or Clear) and
// filling it again must bring its handlers back, also while another thread keeps raising it.
TEST(Event, EmptiedAndRefilledEventsRaiseAgain) {
    Event<int> e;
    int sum = 0;
    Delegate<void(int)> add = [&](int v) { sum += v; };
    e.Invoke(1);
    EXPECT_FALSE(e.HasHandlers());
    e += add;
    e -= add;
    EXPECT_EQ(e.Count(), 0u);
    e += add;
    e.Invoke(2);
    e.Clear();
    e.Invoke(100);
    e += add;
    e.Invoke(3);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(e.Count(), 1u);

    Event<> shared;
    std::atomic<int> raised{0};
    std::atomic<bool> stop{false};
    Delegate<void()> count = [&] { raised.fetch_add(1, std::memory_order_relaxed); };
    std::thread raiser([&] {
        while (!stop.load()) shared.Invoke();
    });
    for (int i = 0; i < 2000; ++i) {
        shared += count;
        shared -= count;
    }
    shared += count;
    stop = true;
    raiser.join();
    const int before = raised.load();
    shared.Invoke();
    EXPECT_EQ(raised.load(), before + 1);
    EXPECT_EQ(shared.Count(), 1u);
}

namespace {
struct SingletonBase : Singleton<SingletonBase> {};
struct SubA : SingletonBase {};
struct SubB : SingletonBase {};
}  // namespace

TEST(Singleton, NewestWinsAndSecondIsReported) {
    Console::StartCapture();
    {
        SingletonBase first;
        EXPECT_EQ(SingletonBase::Instance(), &first);
        SingletonBase second;
        EXPECT_EQ(SingletonBase::Instance(), &second);
        auto logs = Console::StopCapture();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].message, "Multiple instance of a singleton 'SingletonBase'.");
        second.Release();
        EXPECT_EQ(SingletonBase::Instance(), nullptr);
    }
    SubA* a = SingletonBase::Create<SubA>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SingletonBase::Instance(), a);
    EXPECT_EQ(SingletonBase::Create<SubA>(), a);
    EXPECT_EQ(SingletonBase::Create<SubB>(), nullptr);  // a sibling is registered: nothing made
    EXPECT_EQ(SingletonBase::Instance(), a);
    {
        // Registrations belong to the runtime: a nested one starts empty.
        vantor::engine::Runtime inner{FrameworkStates()};
        EXPECT_EQ(SingletonBase::Instance(), nullptr);
        { SubB b; }
        EXPECT_EQ(SingletonBase::Instance(), nullptr);  // destroyed objects never stay registered
    }
    EXPECT_EQ(SingletonBase::Instance(), a);  // made by the outer runtime, which still owns it
}

namespace {
struct Lazy {
    static inline int made = 0;
    Lazy() { ++made; }
};
}  // namespace

TEST(GameCommonSingleton, MadeOnFirstUseAndOwnedByTheRuntime) {
    EXPECT_FALSE(GameCommon::Singleton<Lazy>::HasInstance());
    const int before = Lazy::made;  // a repeated run made one already
    Lazy& a = GameCommon::Singleton<Lazy>::Instance();
    EXPECT_EQ(&GameCommon::Singleton<Lazy>::Instance(), &a);
    EXPECT_EQ(Lazy::made, before + 1);
    {
        // A nested runtime has its own, and dropping it leaves the outer one in place.
        vantor::engine::Runtime inner{FrameworkStates()};
        EXPECT_FALSE(GameCommon::Singleton<Lazy>::HasInstance());
        EXPECT_NE(&GameCommon::Singleton<Lazy>::Instance(), &a);
        EXPECT_EQ(Lazy::made, before + 2);
    }
    EXPECT_EQ(&GameCommon::Singleton<Lazy>::Instance(), &a);
    GameCommon::Singleton<Lazy>::Destroy();
    EXPECT_FALSE(GameCommon::Singleton<Lazy>::HasInstance());
}
