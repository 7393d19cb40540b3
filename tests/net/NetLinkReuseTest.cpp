#include "net/NetLinkFixture.h"

namespace vantor::net::testing {
namespace {

using devserver::Scenario;

TEST_F(NetLinkFixture, ReuseAfterACutDeliversEveryMessageOnceInOrder) {
    constexpr int kTotal = 3000;
    StartServer(Scenario::CloseAfter, kTotal / 2, /*pingIntervalMs=*/2);
    auto a = Connect(true);
    Watch(*a);
    ASSERT_TRUE(PumpUntil([&] { return a->IsConnected() && a->SessionKey() != 0; }));
    const uint64_t key = a->SessionKey();
    for (int i = 0; i < kTotal; ++i) ASSERT_TRUE(SendMessage(*a, int16_t(i % 1000), i, "m" + std::to_string(i)));
    ASSERT_TRUE(PumpUntil([&] { return a->Status() == NetLinkBase::DISCONNECTED; }));
    EXPECT_LT(int(received.size()), kTotal);

    auto b = Connect(true);
    Watch(*b);
    b->EventsConnected.Add([&](uint64_t, bool ok) {
        if (ok) EXPECT_TRUE(b->Reuse(*a));
    });
    ASSERT_TRUE(PumpUntil([&] { return int(received.size()) >= kTotal; }));
    // One more after the takeover: it continues the old numbering.
    ASSERT_TRUE(SendMessage(*b, 1, kTotal, "last"));
    ASSERT_TRUE(PumpUntil([&] { return int(received.size()) >= kTotal + 1; }));
    for (int i = 0; i < kTotal; ++i) {
        ASSERT_EQ(received[i].stamp, i) << "at " << i;
        ASSERT_EQ(received[i].payload, "m" + std::to_string(i));
    }
    EXPECT_EQ(received[kTotal].payload, "last");
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*a)); }));
    EXPECT_TRUE(Saw("reuse-ok:" + Id(*b)));
    EXPECT_EQ(b->SessionKey(), key);
    EXPECT_EQ(a->SessionKey(), 0u);
    EXPECT_EQ(NetManager::Instance().GetClientLinkSession(key), b);
    EXPECT_TRUE(b->IsConnected());
    EXPECT_EQ(server->reuseAccepted.load(), 1);
    EXPECT_GT(server->duplicatesDropped.load(), 0);  // the bundle overlapped what the server had
    EXPECT_EQ(server->protocolErrors.load(), 0);
}

TEST_F(NetLinkFixture, RefusedReuseReportsFailure) {
    StartServer(Scenario::RefuseReuse);
    auto a = Connect(true);
    ASSERT_TRUE(PumpUntil([&] { return a->IsConnected() && a->SessionKey() != 0; }));
    a->ForceDisconnect();
    auto b = Connect(true);
    Watch(*b);
    ASSERT_TRUE(PumpUntil([&] { return b->IsConnected(); }));
    ASSERT_TRUE(b->Reuse(*a));
    ASSERT_TRUE(PumpUntil([&] { return Saw("reuse-failed:" + Id(*b) + ":0"); }));
    EXPECT_FALSE(b->Reusing());
    EXPECT_TRUE(b->IsConnected());
}

TEST_F(NetLinkFixture, ReuseNeedsAReusableLink) {
    StartServer(Scenario::Echo);
    auto a = Connect(true);
    auto b = Connect(false);
    ASSERT_TRUE(PumpUntil([&] { return a->IsConnected() && b->IsConnected(); }));
    EXPECT_FALSE(b->Reuse(*a));
    EXPECT_FALSE(b->Reusing());
}

}  // namespace
}  // namespace vantor::net::testing
