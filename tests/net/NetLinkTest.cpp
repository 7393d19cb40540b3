/*
 * Runs client links end to end: messages go out, come back through an echo server and are compared
 * with what was sent, once through the fixture's own receiver and once through a Lua dispatcher. A
 * last test feeds a link raw bytes from a socket to check how packets are cut out of the stream.
 * The tests drive everything by pumping frames until a condition holds, since sending and
 * receiving finish some time after the call. The dispatcher and protocol creator are static
 * settings, so a test that changes them puts them back.
 */
#include <random>

#include <asio.hpp>

#include "net/NetLinkFixture.h"
#include "net/NetProxy.h"
#include "engine/script/LuaState.h"

namespace vantor::net::testing {
namespace {

using devserver::Scenario;

// The result depends only on i and size, so the receiving side can rebuild the expected text
// instead of storing it. Odd i gives runs of letters that change every 7 bytes: for i = 1 and size
// 15 the text is "#1:", four 'a', seven 'b' and one 'c'. Even i gives noise. A size shorter than
// the prefix cuts it, so size 1 is just "#".
std::string Payload(int i, size_t size) {
    // Mixed content: some compressible runs, some noise, so that the server's codings all occur.
    std::string s = "#" + std::to_string(i) + ":";
    std::minstd_rand rng(uint32_t(i) + 1);
    while (s.size() < size) s.push_back(i % 2 ? char('a' + (s.size() / 7) % 3) : char(rng()));
    s.resize(size);
    return s;
}

TEST_F(NetLinkFixture, EchoedMessagesOfEverySizeAndCodingArriveInOrder) {
    StartServer(Scenario::Echo);
    auto link = Connect();
    ASSERT_TRUE(link);
    Watch(*link);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    EXPECT_EQ(events.front(), "connected:" + Id(*link) + ":1");
    // Sizes around the compression threshold, below one cipher block, and far above the receive chunk.
    const size_t sizes[] = {0, 1, 7, 15, 16, 100, 511, 512, 513, 600, 3000, 20000, 200000};
    int n = 0;
    // There are 13 sizes, an odd number, so a size that meets an even n in one round meets an odd
    // n in the next. Over four rounds, 52 messages, each size is sent both as noise and as letter
    // runs.
    for (int round = 0; round < 4; ++round)
        for (size_t size : sizes) {
            ASSERT_TRUE(SendMessage(*link, int16_t(n), 1000 + n, Payload(n, size)));
            ++n;
        }
    ASSERT_TRUE(PumpUntil([&] { return int(received.size()) >= n; }));
    // The wait above accepts more than n, so this exact check is what catches a message delivered
    // twice.
    ASSERT_EQ(int(received.size()), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(received[i].link, link->LinkID());
        EXPECT_EQ(received[i].typeId, MsgHeader::MakeOpCode(1, 2, int16_t(i)));
        EXPECT_EQ(received[i].stamp, 1000 + i);
        EXPECT_EQ(received[i].payload, Payload(i, sizes[i % std::size(sizes)])) << i;
    }
    EXPECT_EQ(server->protocolErrors.load(), 0);
}

TEST_F(NetLinkFixture, LuaDispatcherReceivesLinkOpCodeStampAndBuffer) {
    StartServer(Scenario::Echo);
    engine::LuaState lua;
    lua.DoString(
        "got = {} function Dispatch(link, op, stamp, buf) got[#got + 1] = {link, op, stamp, buf} end "
        "function Broken(link, op, stamp, buf) error('boom') end");
    NetProxy::SetLuaMsgDispatcher(lua.GetFunction("Dispatch"));
    auto link = NetProxy::Connect("127.0.0.1", server->Port(), false, false, true, true);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    ASSERT_TRUE(SendMessage(*link, 7, 4242, "hello"));
    ASSERT_TRUE(SendMessage(*link, 8, 4343, std::string(2000, 'z')));
    // This count only shows that the server has both messages; the echoes still have to travel
    // back, hence the second wait on the Lua table.
    ASSERT_TRUE(PumpUntil([&] { return server->messages.load() >= 2; }));
    auto count = [&] { return lua.GetTable("got")->Length(); };
    ASSERT_TRUE(PumpUntil([&] { return count() >= 2; }));
    lua.DoString("a = got[1] b = got[2]");
    lua.DoString("ok = a[1] == " + Id(*link) + " and a[2] == " + std::to_string(MsgHeader::MakeOpCode(1, 2, 7)) +
                 " and a[3] == 4242 and a[4] == 'hello' and b[3] == 4343 and b[4] == string.rep('z', 2000)");
    lua.DoString("assert(ok)");
    // A failing dispatcher is logged; the pump and later messages go on.
    NetProxy::SetLuaMsgDispatcher(lua.GetFunction("Broken"));
    ASSERT_TRUE(SendMessage(*link, 9, 1, "x"));
    ASSERT_TRUE(PumpUntil([&] { return server->messages.load() >= 3; }));
    NetProxy::SetLuaMsgDispatcher(lua.GetFunction("Dispatch"));
    ASSERT_TRUE(SendMessage(*link, 10, 2, "after"));
    ASSERT_TRUE(PumpUntil([&] { return count() >= 3; }));
    EXPECT_TRUE(link->IsConnected());
    // The functions belong to the local Lua state, which ends with this test, so the static
    // dispatcher must not keep hold of one.
    NetProxy::SetLuaMsgDispatcher(nullptr);

    // The protocol creator must hand back a protocol object.
    lua.DoString("function NotAProtocol() return 42 end");
    NetProxy::SetPrococolCreater(lua.GetFunction("NotAProtocol"));
    // The creator's result is checked when a protocol is requested, not when the creator is set.
    // Clearing it afterwards makes CreateProtocol return an object again.
    EXPECT_THROW(NetParser::CreateProtocol(), InvalidOperationError);
    NetProxy::SetPrococolCreater(nullptr);
    EXPECT_NE(NetParser::CreateProtocol(), nullptr);
}

}  // namespace
}  // namespace vantor::net::testing

namespace vantor::net::testing {
namespace {

// A hand-driven peer: packets merged into one write, one packet trickled in three writes, and a
// header-only packet that counts but delivers nothing.
TEST_F(NetLinkFixture, SplitAndMergedFramesDecode) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    // Owned by the test and not by the thread, so the socket is still open after the join and the
    // final IsConnected check can hold.
    asio::ip::tcp::socket peer(io);
    auto packet = [](uint16_t seq, const std::vector<uint8_t>& body) {
        PacketHeader h;
        h.bodyLen = int32_t(body.size());
        h.seqNo = seq;
        // Sized once: inserting after the header makes GCC 12 report a false -Warray-bounds.
        std::vector<uint8_t> out(PacketHeader::kSize + body.size());
        h.Write(out.data());
        std::copy(body.begin(), body.end(), out.begin() + PacketHeader::kSize);
        return out;
    };
    std::vector<uint8_t> merged;
    for (uint16_t i = 1; i <= 3; ++i) {
        auto p = packet(i, Message(int16_t(i), i, "merged" + std::to_string(i)));
        merged.insert(merged.end(), p.begin(), p.end());
    }
    auto empty = packet(4, {});
    merged.insert(merged.end(), empty.begin(), empty.end());
    const auto split = packet(5, Message(5, 5, std::string(30000, 'q')));
    // The test raises this step by step and the thread writes one part per step. Without it the
    // three writes could reach the client together, and no partial packet would ever be seen.
    std::atomic<int> stage{0};
    std::thread server([&] {
        acceptor.accept(peer);
        asio::write(peer, asio::buffer(merged));
        while (stage.load() < 1) std::this_thread::yield();
        asio::write(peer, asio::buffer(split.data(), 7));  // not even a whole header
        while (stage.load() < 2) std::this_thread::yield();
        asio::write(peer, asio::buffer(split.data() + 7, 20000));
        while (stage.load() < 3) std::this_thread::yield();
        asio::write(peer, asio::buffer(split.data() + 20007, split.size() - 20007));
    });
    auto link = NetManager::Instance().Connect("127.0.0.1", acceptor.local_endpoint().port());
    // The sequence base reaches 4 while only three messages arrive: the empty fourth packet is
    // counted. Packet 5 would otherwise look like a gap.
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 3 && link->RecvSeqNoBase() == 4; }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(received[size_t(i)].payload, "merged" + std::to_string(i + 1));
    for (int s = 1; s <= 3; ++s) {
        stage = s;
        // Twenty frames give the client time to read the part just written, so that an unchanged
        // count means something. The last step is not checked here because the packet is then
        // complete and may already have been delivered.
        for (int i = 0; i < 20; ++i) Frame();
        if (s < 3) {
            EXPECT_EQ(received.size(), 3u);  // a partial packet delivers nothing
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 4; }));
    server.join();
    EXPECT_EQ(received[3].payload, std::string(30000, 'q'));
    EXPECT_EQ(link->RecvSeqNoBase(), 5);
    EXPECT_TRUE(link->IsConnected());
    link->ForceDisconnect();
}

}  // namespace
}  // namespace vantor::net::testing
