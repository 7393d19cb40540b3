#include <random>

#include "net/NetLinkFixture.h"
#include "net/NetProxy.h"
#include "engine/script/LuaState.h"

namespace vantor::net::testing {
namespace {

using devserver::Scenario;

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
    for (int round = 0; round < 4; ++round)
        for (size_t size : sizes) {
            ASSERT_TRUE(SendMessage(*link, int16_t(n), 1000 + n, Payload(n, size)));
            ++n;
        }
    ASSERT_TRUE(PumpUntil([&] { return int(received.size()) >= n; }));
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
    lua.DoString("got = {} function Dispatch(link, op, stamp, buf) got[#got + 1] = {link, op, stamp, buf} end "
                 "function Broken(link, op, stamp, buf) error('boom') end");
    NetProxy::SetLuaMsgDispatcher(lua.GetFunction("Dispatch"));
    auto link = NetProxy::Connect("127.0.0.1", server->Port(), false, false, true, true);
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    ASSERT_TRUE(SendMessage(*link, 7, 4242, "hello"));
    ASSERT_TRUE(SendMessage(*link, 8, 4343, std::string(2000, 'z')));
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
    NetProxy::SetLuaMsgDispatcher(nullptr);
}

}  // namespace
}  // namespace vantor::net::testing
