#include "net/NetLinkFixture.h"

namespace vantor::net::testing {
namespace {

using devserver::Scenario;

TEST_F(NetLinkFixture, PingsEveryThreeSecondsOfGameTime) {
    StartServer(Scenario::Echo);
    auto link = Connect(true);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    Frame();  // the first pump after the connect pings at once
    EXPECT_EQ(link->PingSeqNo(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return link->LastCollectedPingSeq() == 1; }));
    Frame(2.99);
    EXPECT_EQ(link->PingSeqNo(), 1u);
    Frame(0.01);
    EXPECT_EQ(link->PingSeqNo(), 2u);
    for (int i = 0; i < 5; ++i) Frame(3.0);
    EXPECT_EQ(link->PingSeqNo(), 7u);
    ASSERT_TRUE(PumpUntil([&] { return server->pingsReceived.load() == 7 && link->LastCollectedPingSeq() == 7; }));
    // The round trip took no game time: the clock did not move while the pong was awaited.
    EXPECT_EQ(link->GetPing(), 0);
    EXPECT_TRUE(link->IsConnected());
}

// The statistics overlay's ping: the connected link's heartbeat delay, none without a link.
TEST_F(NetLinkFixture, TheManagersPingIsTheConnectedLinksOrNone) {
    EXPECT_EQ(NetManager::Instance().Ping(), std::nullopt);
    StartServer(Scenario::Echo);
    auto link = Connect(true);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    Frame();
    ASSERT_TRUE(PumpUntil([&] { return link->LastCollectedPingSeq() == 1; }));
    EXPECT_EQ(NetManager::Instance().Ping(), std::optional<int>(link->GetPing()));
    link->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return link->Status() == NetLinkBase::DESTROYED; }));
    EXPECT_EQ(NetManager::Instance().Ping(), std::nullopt);
}

TEST_F(NetLinkFixture, SilenceBeyondTheLimitTimesOut) {
    StartServer(Scenario::NoPong);
    auto link = Connect();
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    for (int i = 0; i < 83; ++i) Frame(0.3);  // 24.9 s
    EXPECT_TRUE(link->IsConnected());
    Frame(0.2);  // 25.1 s
    EXPECT_EQ(link->DisconnectReason(), DisconnectTypes::Timeout);
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*link)); }));
    const std::vector<std::string> want = {"connected:" + Id(*link) + ":1", "disconnected:" + Id(*link) + ":3",
                                           "destroy:" + Id(*link)};
    EXPECT_EQ(events, want);
    EXPECT_EQ(NetManager::Instance().Get(link->LinkID()), nullptr);
}

TEST_F(NetLinkFixture, ReusingLinkWaitsLongerAndSendsNoPings) {
    StartServer(Scenario::NoPong);
    // A session the server knows but whose old link is gone: the reuse is answered, yet no link
    // takes it over, so the request stays outstanding.
    auto old = Connect(true);
    ASSERT_TRUE(PumpUntil([&] { return old->IsConnected() && old->SessionKey() != 0; }));
    old->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return old->Status() == NetLinkBase::DESTROYED; }));
    auto link = Connect(true);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    ASSERT_TRUE(link->Reuse(*old));
    ASSERT_TRUE(PumpUntil([&] { return server->reuseAccepted.load() == 1; }));
    const int pings = server->pingsReceived.load();
    for (int i = 0; i < 10; ++i) Frame(3.0);
    EXPECT_TRUE(link->IsConnected());  // 30 s: past the ordinary limit
    EXPECT_TRUE(link->Reusing());
    Frame(5.1);
    EXPECT_EQ(link->DisconnectReason(), DisconnectTypes::Timeout);
    EXPECT_EQ(server->pingsReceived.load(), pings);
}

}  // namespace
}  // namespace vantor::net::testing

namespace vantor::net::testing {
namespace {

TEST(NetClientLinkTest, ServerClockRunsOnRealTime) {
    auto clock = engine::Time::UseManualClock();
    NetIo& io = NetManager::Instance().Io();
    auto link = std::make_shared<NetClientLink>(io, LinkOptions{});
    EXPECT_EQ(link->GetServerTime(), 0);
    link->SetServerTime(1000);
    clock->Advance(2.7);
    EXPECT_EQ(link->GetServerTime(), 1002);
    auto copy = std::make_shared<NetClientLink>(io, LinkOptions{});
    copy->CopyServerTime(*link);
    EXPECT_EQ(copy->GetServerTime(), 1002);
    EXPECT_EQ(copy->LinkID(), link->LinkID() + 1);
    EXPECT_EQ(link->GetPing(), 0);
    link.reset();
    copy.reset();
    engine::Time::UseManualClock();
}

}  // namespace
}  // namespace vantor::net::testing
