/*
 * Drives client links into failures and early endings against a development server on the loopback
 * interface, and checks which events they report, in which order and for what reason. Most tests
 * start a server scenario, connect, record events through Watch and pump frames until a condition
 * holds. Pumping runs the manager on the test's thread, while game time moves only when a test or
 * an idle handler advances it. Event strings end in 1 or 0 for a connect result and in the
 * reason's number for a disconnect.
 */
#include <asio.hpp>

#include "net/NetLinkFixture.h"

namespace vantor::net::testing {
namespace {

using devserver::Scenario;

// Packet faults end the link through the destroy path alone, with the reason recorded.
TEST_F(NetLinkFixture, BadPacketsFromTheServerEndTheLink) {
    for (Scenario s : {Scenario::GarbageHeader, Scenario::Oversized, Scenario::SeqGap}) {
        SCOPED_TRACE(devserver::ScenarioName(s));
        // The event list is shared by all rounds, and the comparison below expects this link's
        // events alone.
        events.clear();
        StartServer(s);
        auto link = Connect();
        Watch(*link);
        ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
        ASSERT_TRUE(SendMessage(*link, 1, 1, "first"));
        ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*link)); }));
        // No disconnected event appears between the two; the reason can be read only from the
        // link.
        const std::vector<std::string> want = {"connected:" + Id(*link) + ":1", "destroy:" + Id(*link)};
        EXPECT_EQ(events, want);
        EXPECT_EQ(link->DisconnectReason(), DisconnectTypes::PacketError);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(NetManager::Instance().Get(link->LinkID()), nullptr);
    }
}

TEST_F(NetLinkFixture, ServerCloseIsANormalDisconnect) {
    StartServer(Scenario::CloseAfter, 1);
    auto link = Connect();
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    ASSERT_TRUE(SendMessage(*link, 1, 1, "bye"));
    ASSERT_TRUE(PumpUntil([&] { return Saw("disconnected:" + Id(*link) + ":2"); }));
    EXPECT_FALSE(link->IsConnected());
    // Sending on a link that has lost its connection reports false and does not throw.
    EXPECT_FALSE(SendMessage(*link, 1, 2, "too late"));
    link->Disconnect();  // not connected any more: destroyed on the next pump
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*link)); }));
}

TEST_F(NetLinkFixture, DuplicatesAreDroppedSilently) {
    StartServer(Scenario::Duplicate);
    auto link = Connect();
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    // Payloads grow from 0 to 950 bytes, so the first message is a header with nothing after it.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(SendMessage(*link, 1, i, std::string(size_t(i * 50), 'd')));
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= 20; }));
    // Sent only once the first 20 have arrived. A repeat delivered ahead of it would push the
    // count past 21 or shift a stamp away from its index.
    ASSERT_TRUE(SendMessage(*link, 1, 20, "sentinel"));
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= 21; }));
    ASSERT_EQ(received.size(), 21u);
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(received[size_t(i)].stamp, i);
    EXPECT_TRUE(link->IsConnected());
}

TEST_F(NetLinkFixture, StallMidPacketTimesOut) {
    StartServer(Scenario::Stall);
    auto link = Connect();
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    ASSERT_TRUE(SendMessage(*link, 1, 1, std::string(400, 's')));
    // The server must have the message before game time moves, so that the silence that follows is
    // that of a stalled answer.
    ASSERT_TRUE(PumpUntil([&] { return server->messages.load() == 1; }));
    // 84 steps of 0.3 s make 25.2 s of game time, just beyond the 25 s limit on silence. The loop
    // ends early once the link drops.
    for (int i = 0; i < 84 && link->IsConnected(); ++i) Frame(0.3);
    EXPECT_EQ(link->DisconnectReason(), DisconnectTypes::Timeout);
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*link)); }));
    EXPECT_TRUE(received.empty());
}

TEST_F(NetLinkFixture, ValidityCheckPrecedesMessages) {
    devserver::DevServerOptions o;
    o.checkValid = true;
    o.quiet = true;
    o.validValue = {1, 2, 3, 4, 5, 6, 7, 8};
    server = std::make_unique<devserver::DevServer>(o);
    server->Start();
    // The client's value is a static setting shared by all links, so it has to match the server's
    // before the first link connects, and changing it later affects only the second.
    NetLinkBase::ValidCheckValue() = {1, 2, 3, 4, 5, 6, 7, 8};
    auto good = Connect(false, true);
    ASSERT_TRUE(PumpUntil([&] { return good->IsConnected(); }));
    ASSERT_TRUE(SendMessage(*good, 1, 1, "ok"));
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    // A client built with another value is turned away by the server.
    NetLinkBase::ValidCheckValue() = NetLinkBase::kDefaultValidCheckValue;
    auto bad = Connect(false, true);
    Watch(*bad);
    // The server may close before a frame sees the link connected; the events tell the story.
    ASSERT_TRUE(PumpUntil([&] { return Saw("connected:" + Id(*bad) + ":1"); }));
    // The result is ignored because the server may already have closed the connection.
    SendMessage(*bad, 1, 2, "refused");
    ASSERT_TRUE(PumpUntil([&] { return Saw("disconnected:" + Id(*bad) + ":2"); }));
    // Both links were checked, the refused one included, but only the first one's message came
    // through.
    EXPECT_EQ(server->validChecks.load(), 2);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(NetLinkFixture, RefusedConnectReportsFailureAndIsDropped) {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    // Port 0 lets the system pick a free port. It must be read before the close, after which the
    // acceptor has no endpoint to ask.
    const uint16_t port = probe.local_endpoint().port();
    probe.close();  // nothing listens there now
    auto link = NetManager::Instance().Connect("127.0.0.1", port);
    ASSERT_TRUE(link);
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"connected:" + Id(*link) + ":0"});
    EXPECT_EQ(NetManager::Instance().Get(link->LinkID()), nullptr);
    // Outside a pump, a connect that cannot start returns null at once and there is no link to
    // report on.
    EXPECT_EQ(NetManager::Instance().Connect("", 1), nullptr);
}

TEST_F(NetLinkFixture, ConnectTimeOutCancelsTheAttempt) {
    // A listener whose accept queue is full drops further handshakes: the connect hangs.
    asio::io_context io;
    asio::ip::tcp::acceptor full(io, {asio::ip::make_address("127.0.0.1"), 0});
    // Listens again with the smallest queue, so that very few waiting connections fill it. Nothing
    // ever accepts them.
    full.listen(0);
    const auto ep = full.local_endpoint();
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<asio::ip::tcp::socket>(io));
        // Starting the operation already sends the connect request, so io is never run and the
        // handlers stay uncalled. The sockets are kept in fillers because closing them could free
        // the queue.
        fillers.back()->async_connect(ep, [](const asio::error_code&) {});
    }
    NetClientLink::ConnectTimeoutMs() = 300;
    auto link = NetManager::Instance().Connect("127.0.0.1", ep.port());
    Watch(*link);
    // These frames advance the game clock by nothing, so the 300 ms limit has to run out in real
    // time.
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"connected:" + Id(*link) + ":0"});
    EXPECT_FALSE(link->SocketConnected());
}

TEST_F(NetLinkFixture, ConnectFromAHandlerJoinsAfterThePump) {
    StartServer(Scenario::Echo);
    auto first = Connect();
    std::shared_ptr<NetClientLink> later, broken;
    first->EventsConnected.Add([&](uint64_t, bool) {
        later = NetManager::Instance().Connect("127.0.0.1", server->Port());
        // Inside a handler even an empty host yields a link, unlike the direct call, because the
        // attempt is put off until the pump is over.
        broken = NetManager::Instance().Connect("", 1);
        EXPECT_EQ(NetManager::Instance().Get(later->LinkID()), nullptr);  // not during this pump
    });
    ASSERT_TRUE(PumpUntil([&] { return later != nullptr; }));
    EXPECT_NE(NetManager::Instance().Get(later->LinkID()), nullptr);
    // The condition above is tested after each frame, so this runs before the next pump and the
    // failure event is not missed.
    Watch(*broken);
    ASSERT_TRUE(PumpUntil([&] { return later->IsConnected() && !events.empty(); }));
    // A deferred connect that cannot start still reports, and is dropped.
    EXPECT_EQ(events, std::vector<std::string>{"connected:" + Id(*broken) + ":0"});
    EXPECT_EQ(NetManager::Instance().Get(broken->LinkID()), nullptr);
}

TEST_F(NetLinkFixture, AFailingHandlerDoesNotStopTheOtherLinks) {
    StartServer(Scenario::Echo);
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(PumpUntil([&] { return a->IsConnected() && b->IsConnected(); }));
    int fromB = 0;
    // Replaces the fixture's handler, so nothing is added to received here and fromB does the
    // counting.
    NetManager::Instance().UnhandledMsgHandler = [&](uint64_t id, MsgHeader&, CoreFoundation::MemoryBuffer&) {
        if (id == a->LinkID()) throw std::runtime_error("script error");
        ++fromB;
    };
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(SendMessage(*a, 1, i, "a"));
        ASSERT_TRUE(SendMessage(*b, 1, i, "b"));
    }
    ASSERT_TRUE(PumpUntil([&] { return fromB == 5; }));
    // An exception from a handler is not held against the link; bad bytes, as below, are.
    EXPECT_TRUE(a->IsConnected());
    // A body without a message header is a bad packet: that link ends, the other goes on.
    const uint8_t junk[3] = {1, 2, 3};
    ASSERT_TRUE(a->Send(junk, 3));
    ASSERT_TRUE(PumpUntil([&] { return a->Status() == NetLinkBase::DESTROYED; }));
    ASSERT_TRUE(SendMessage(*b, 1, 9, "b"));
    ASSERT_TRUE(PumpUntil([&] { return fromB == 6; }));
    EXPECT_TRUE(b->IsConnected());
}

TEST_F(NetLinkFixture, UnInitEndsWithAPeerThatNeverCloses) {
    StartServer(Scenario::Hold);
    auto link = Connect();
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    auto& m = NetManager::Instance();
    int idles = 0;
    m.UnInitIdle = [&] {
        ++idles;
        // Each idle call moves the clock by 10 ms, hence the division by 10 below. Without it the
        // wait would see no time pass. The handler refers to a local variable, and TearDown
        // installs another before it ends the manager again.
        clock->Advance(0.01);
    };
    m.UnInit();
    EXPECT_GE(idles, m.UnInitWaitMs / 10);  // it waited the full time, then gave up
    EXPECT_FALSE(link->SocketConnected());
    EXPECT_EQ(link->DisconnectReason(), DisconnectTypes::Active);
    // Shutting down closes the socket without telling the handlers.
    EXPECT_FALSE(Saw("destroy:" + Id(*link)));
}

TEST_F(NetLinkFixture, GracefulDisconnectDestroysWithoutDisconnectEvent) {
    StartServer(Scenario::Echo);
    auto link = Connect();
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    EXPECT_TRUE(link->Connect("127.0.0.1", server->Port()));  // no second attempt
    link->Disconnect();
    link->Disconnect();  // already under way: nothing more
    EXPECT_FALSE(SendMessage(*link, 1, 1, "after the end"));
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*link)); }));
    EXPECT_EQ(events, (std::vector<std::string>{"connected:" + Id(*link) + ":1", "destroy:" + Id(*link)}));
    EXPECT_EQ(NetManager::Instance().LinkCount(), 0u);
    // One accepted connection shows that the repeated Connect returned true without opening
    // another.
    EXPECT_EQ(server->accepted.load(), 1);
    EXPECT_EQ(server->messages.load(), 0);
}

}  // namespace
}  // namespace vantor::net::testing

namespace vantor::net::testing {
namespace {

TEST_F(NetLinkFixture, DisconnectBeforeTheConnectCompletesLeavesNoSocketBehind) {
    StartServer(Scenario::Echo);
    auto link = Connect();
    Watch(*link);
    link->Disconnect();  // the connect is most likely still under way
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*link)); }));
    EXPECT_EQ(NetManager::Instance().Get(link->LinkID()), nullptr);
    // Whenever the connect completes, the server sees that socket closed again.
    ASSERT_TRUE(PumpUntil([&] { return server->accepted.load() == 1 && server->closedByPeer.load() == 1; }));
}

}  // namespace
}  // namespace vantor::net::testing
