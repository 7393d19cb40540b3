/*
 * Checks how one client link takes over the session of another after the connection is cut,
 * refused or answered wrongly. The tests share one pattern: open links, wait for a session key,
 * call Reuse on the new link with the old one, then pump until the expected event or message count
 * shows up. Two of them replace the scenario server with a thread that writes raw packets to a
 * socket, so that the exact bytes and their order are fixed. Messages from every link land in the
 * same received list, which is what lets a test compare traffic from before and after a takeover.
 */
#include <cstring>

#include <asio.hpp>

#include "net/NetLinkFixture.h"
#include "net/QuickLZ.h"

namespace vantor::net::testing {
namespace {

using devserver::Scenario;

TEST_F(NetLinkFixture, ReuseAfterACutDeliversEveryMessageOnceInOrder) {
    constexpr int kTotal = 3000;
    // The cut has to fall inside the burst. 3000 / 2 = 1500 is handed to the scenario, and the
    // check below that fewer than 3000 messages had arrived fails if the first link lasts through
    // the whole burst.
    StartServer(Scenario::CloseAfter, kTotal / 2, /*pingIntervalMs=*/2);
    auto a = Connect(true);
    Watch(*a);
    // Being connected is not enough: the key is zero until the server's session key packet has
    // been handled, and the value saved here is compared with b's key after the takeover.
    ASSERT_TRUE(PumpUntil([&] { return a->IsConnected() && a->SessionKey() != 0; }));
    const uint64_t key = a->SessionKey();
    // std::string("m") +: "m" + a temporary makes GCC 12 report a false -Wrestrict in Release.
    for (int i = 0; i < kTotal; ++i)
        ASSERT_TRUE(SendMessage(*a, int16_t(i % 1000), i, std::string("m") + std::to_string(i)));
    ASSERT_TRUE(PumpUntil([&] { return a->Status() == NetLinkBase::DISCONNECTED; }));
    EXPECT_LT(int(received.size()), kTotal);

    auto b = Connect(true);
    Watch(*b);
    // Reuse is called from the connected event, so the request goes out as soon as b is up and the
    // messages stranded by the cut can follow.
    b->EventsConnected.Add([&](uint64_t, bool ok) {
        if (ok) {
            EXPECT_TRUE(b->Reuse(*a));
        }
    });
    // received is not cleared after the cut, so this count takes in what a delivered as well as
    // what b brings after the takeover.
    ASSERT_TRUE(PumpUntil([&] { return int(received.size()) >= kTotal; }));
    // One more after the takeover: it continues the old numbering.
    ASSERT_TRUE(SendMessage(*b, 1, kTotal, "last"));
    ASSERT_TRUE(PumpUntil([&] { return int(received.size()) >= kTotal + 1; }));
    // The stamp and payload carry the full send index, while the message number repeats every
    // 1000: message 2500 is sent with number 500. A lost, doubled or swapped message therefore
    // shows up as a wrong stamp at its position.
    for (int i = 0; i < kTotal; ++i) {
        ASSERT_EQ(received[i].stamp, i) << "at " << i;
        ASSERT_EQ(received[i].payload, "m" + std::to_string(i));
    }
    EXPECT_EQ(received[kTotal].payload, "last");
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*a)); }));
    EXPECT_TRUE(Saw("reuse-ok:" + Id(*b)));
    // The session moves rather than being copied: b ends with the old key, a is left with zero,
    // and the manager's lookup by key now finds b.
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
    // A true result only says that the request was started, even though a is already disconnected.
    // The server's refusal comes later as an event, and it leaves b connected as an ordinary link.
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
    // The refusal is immediate here: Reuse returns false and b does not enter the reusing state,
    // so no answer from the server is awaited.
    EXPECT_FALSE(b->Reuse(*a));
    EXPECT_FALSE(b->Reusing());
}

}  // namespace
}  // namespace vantor::net::testing

namespace vantor::net::testing {
namespace {

// A server that answers a reuse request with the key of some other live link: the answer is not
// for the key asked for, so nothing may be taken over.
TEST_F(NetLinkFixture, ReuseResponseForAnotherKeyIsIgnored) {
    StartServer(Scenario::Echo);
    auto other = Connect(true);
    auto a = Connect(true);
    ASSERT_TRUE(PumpUntil(
        [&] { return other->IsConnected() && a->IsConnected() && other->SessionKey() != 0 && a->SessionKey() != 0; }));
    a->ForceDisconnect();

    asio::io_context io;
    // Port 0 lets the system pick a free port, which is read back through local_endpoint() for the
    // client.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    // Declared outside the thread, so the connection stays open after the thread has ended and b
    // is still connected when the final checks run.
    asio::ip::tcp::socket peer(io);
    std::atomic<bool> answered{false};
    const uint64_t wrongKey = other->SessionKey();
    std::thread rogue([&] {
        acceptor.accept(peer);
        // 20 header bytes plus an 8-byte key. Reading all 28 before answering ensures that the
        // reply cannot arrive before b has asked.
        uint8_t request[28];
        asio::read(peer, asio::buffer(request));
        PacketHeader h;
        h.bodyLen = 8;
        h.flag = PF_REUSE_RSP;
        uint8_t reply[28];
        h.Write(reply);
        std::memcpy(reply + 20, &wrongKey, 8);
        // Then a session key, so that the test knows when the answer has been handled.
        h.flag = PF_SESSION_KEY;
        uint8_t marker[28];
        h.Write(marker);
        const uint64_t markerKey = 777;
        std::memcpy(marker + 20, &markerKey, 8);
        asio::write(peer, asio::buffer(reply));
        asio::write(peer, asio::buffer(marker));
        answered = true;
    });
    auto b = NetManager::Instance().Connect("127.0.0.1", acceptor.local_endpoint().port(), {.reusable = true});
    Watch(*b);
    Watch(*other);
    ASSERT_TRUE(PumpUntil([&] { return b->IsConnected(); }));
    ASSERT_TRUE(b->Reuse(*a));
    ASSERT_TRUE(PumpUntil([&] { return answered.load() && b->SessionKey() == 777; }));
    rogue.join();
    // One more frame gives a late event the chance to appear before the event list is compared as
    // a whole.
    Frame();
    // The mismatched answer counts neither as success nor as refusal, so b goes on waiting, and
    // its connect is the only event recorded.
    EXPECT_TRUE(b->Reusing());
    EXPECT_TRUE(other->IsConnected());
    EXPECT_EQ(NetManager::Instance().GetClientLinkSession(wrongKey), other);
    EXPECT_EQ(events, std::vector<std::string>{"connected:" + Id(*b) + ":1"});
    b->ForceDisconnect();
}

}  // namespace
}  // namespace vantor::net::testing

namespace vantor::net::testing {
namespace {

// A peer that sends packets 1 to 7, then a resend bundle holding 5 to 9 (compressed), then 10: the
// bundle delivers only what is new. A second connection sends a bundle inside a bundle.
TEST_F(NetLinkFixture, ResendBundleDeliversOnlyNewPackets) {
    auto packet = [](uint16_t seq, const std::vector<uint8_t>& body, uint8_t flag = 0) {
        PacketHeader h;
        h.bodyLen = int32_t(body.size());
        h.seqNo = seq;
        h.flag = flag;
        // Sized once: inserting after the header makes GCC 12 report a false -Warray-bounds.
        std::vector<uint8_t> out(PacketHeader::kSize + body.size());
        h.Write(out.data());
        std::copy(body.begin(), body.end(), out.begin() + PacketHeader::kSize);
        return out;
    };
    // The stamp equals the sequence number, so the delivery check can read the packet order
    // straight from the stamps.
    auto msg = [&](uint16_t seq) { return packet(seq, Message(1, seq, std::string(100, char('a' + seq)))); };
    std::vector<uint8_t> first, inner, nested;
    for (uint16_t i = 1; i <= 7; ++i) {
        auto p = msg(i);
        first.insert(first.end(), p.begin(), p.end());
    }
    for (uint16_t i = 5; i <= 9; ++i) {
        auto p = msg(i);
        inner.insert(inner.end(), p.begin(), p.end());
    }
    std::vector<uint8_t> z(inner.size() + QuickLZ::kOverhead);
    z.resize(size_t(QuickLZ::Compress(inner.data(), int(inner.size()), z.data(), int(z.size()))));
    ASSERT_GT(z.size(), 0u);
    // The bundle itself carries number 0; the numbers that matter are those of the packets inside.
    // After 1 to 7, the inner 5, 6 and 7 are dropped and 8 and 9 are delivered, so packet 10 is
    // the next in line. That makes 7 + 2 + 1 = 10 messages.
    auto bundle = packet(0, z, PF_RESEND | PF_COMPRESS);
    first.insert(first.end(), bundle.begin(), bundle.end());
    auto tenth = msg(10);
    first.insert(first.end(), tenth.begin(), tenth.end());
    auto innerBundle = packet(0, msg(1), PF_RESEND);
    nested = packet(0, innerBundle, PF_RESEND);

    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t port = acceptor.local_endpoint().port();
    // The order of the two accepts decides which link gets which bytes, so the second link is
    // opened only after the first one's ten messages have arrived.
    std::thread peer([&] {
        asio::ip::tcp::socket a(io), b(io);
        acceptor.accept(a);
        asio::write(a, asio::buffer(first));
        acceptor.accept(b);
        asio::write(b, asio::buffer(nested));
        asio::error_code ec;
        uint8_t sink[256];
        while (!ec) b.read_some(asio::buffer(sink), ec);  // until the client gives up on it
        while (!ec) a.read_some(asio::buffer(sink), ec);
    });
    auto link = NetManager::Instance().Connect("127.0.0.1", port);
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 10; }));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(received[size_t(i)].stamp, i + 1);

    auto other = NetManager::Instance().Connect("127.0.0.1", port);
    Watch(*other);
    ASSERT_TRUE(PumpUntil([&] { return Saw("destroy:" + Id(*other)); }));
    EXPECT_EQ(other->DisconnectReason(), DisconnectTypes::PacketError);
    // Packet 1 inside the nested bundle would be new to this fresh link, so an unchanged count
    // shows that it was not delivered before the link was dropped.
    EXPECT_EQ(received.size(), 10u);
    link->ForceDisconnect();
    ASSERT_TRUE(PumpUntil([&] { return link->Status() == NetLinkBase::DISCONNECTED; }));
    peer.join();
}

}  // namespace
}  // namespace vantor::net::testing
