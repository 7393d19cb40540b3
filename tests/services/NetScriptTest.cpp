// The network session driven from Lua in the booted game application, against the dev server:
// script-made buffers and protocol objects, the link's events, session reuse after a cut, a
// refused reuse and a heartbeat time-out, all reaching the scripts as events.
#include <chrono>
#include <thread>

#include "ServicesFixture.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "engine/player/Player.h"
#include "main/devserver/DevServer.h"
#include "net/NetLinkBase.h"

namespace servicestest {
namespace {

// Runs Lua network scripts inside a booted player against a local server and checks what they
// recorded. The script here goes in as the Main script and keeps its state in the global T: events
// holds one text line per link event, got the received message bodies, links the link objects by
// name. Each test calls Boot first, then runs Lua snippets and lets Until run frames until a
// condition read back from T holds. The callbacks and the C++ checks meet only in T, so an event
// counts once a frame has delivered it to the script.
const char* const kNetMain = R"(
local host, port = string.match(Application.GetCommandLineArg("ServerAddress"), "^(.+):(%d+)$")
port = tonumber(port)
T = {events = {}, got = {}, links = {}}
local function Log(e) T.events[#T.events + 1] = e end
function T.Encode(id, stamp, body)
    local buf = MemoryBuffer.New(32)
    local p = LuaBinaryProtocol.New()
    p:Assign(buf)
    p:WriteByte(1) p:WriteByte(2) p:WriteI16(id) p:WriteI32(stamp)
    p:WriteString(body)
    return buf
end
NetProxy.SetPrococolCreater(function() return LuaBinaryProtocol.New() end)
NetProxy.SetLuaMsgDispatcher(function(linkID, op, stamp, buf)
    local p = LuaBinaryProtocol.New()
    p:Assign(buf)
    T.got[#T.got + 1] = p:ReadString()
end)
function T.Connect(name, reusable)
    local l = NetProxy.Connect(host, port, reusable, false, true, true)
    T.links[name] = l
    l.EventsConnected:Add(function(id, ok) Log(name .. " connected " .. tostring(ok)) end)
    l.EventsDisconnected:Add(function(id, why) Log(name .. " disconnected " .. tostring(why)) end)
    l.EventsReuseSuccess:Add(function(id, key) Log(name .. " reuse ok " .. key) end)
    l.EventsReuseFailed:Add(function(id, key) Log(name .. " reuse failed " .. tostring(key)) end)
    l.EventsDestroy:Add(function(id) Log(name .. " destroy") end)
    return l
end
function T.Send(name, n, body) return T.links[name]:Send(T.Encode(1, n, body)) end
)";

class NetScript : public ServicesFixture {
protected:
    // The server starts first because its port is known only from Start(); the port goes into the
    // command line that the Main script parses as host:port, so both must be set before the player
    // exists.
    void Boot(devserver::Scenario scenario, int count = 10) {
        devserver::DevServerOptions so;
        so.quiet = true;
        so.pingIntervalMs = 0;
        so.scenario = scenario;
        so.count = count;
        server = std::make_unique<devserver::DevServer>(so);
        const uint16_t port = server->Start();
        addr = "ServerAddress=127.0.0.1:" + std::to_string(port);
        const char* argv[] = {"vantor", addr.c_str()};
        engine::Application::SetCommandLine(argv);
        MountDemoWithMain(kNetMain);
        player = std::make_unique<engine::Player>();
        // Str() dereferences the Lua state, so no probe may run before both conditions hold.
        ASSERT_TRUE(Until([] { return CoreFoundation::App::IsInitialized() && app::Lua::lua(); }));
    }
    // The player goes before the server, so its links are shut down while their peer still exists.
    // The null check covers a test that ends before Boot has made the player.
    void TearDown() override {
        if (player) player->Shutdown();
        player.reset();
        server.reset();
        ServicesFixture::TearDown();
    }
    // Frames on the manual clock (dt each) until `done`; the socket side runs on its own thread.
    template <class F>
    bool Until(F done, double dt = 0.0) {
        // The limit is real time, since the manual clock stands still when dt is 0 and could never
        // end the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            player->RunFrame();
            if (done()) return true;
            if (dt > 0) clock->Advance(dt);
            std::this_thread::yield();
        }
        return false;
    }
    // Goes through a global because the chunk's result is not returned here. The expression runs
    // exactly once, so a call with side effects can be probed too; nil comes back as the text
    // "nil".
    std::string Str(const std::string& expr) {
        app::Lua::Execute("__probe = tostring(" + expr + ")");
        return app::Lua::lua()->GetTable("_G")->RawGet("__probe").AsString();
    }
    int Count(const std::string& list) { return std::stoi(Str("#" + list)); }
    // Matches the whole line against everything logged since the start. T.events is never cleared,
    // so waiting for a second occurrence of the same line would succeed at once.
    bool Saw(const std::string& event) {
        const int n = Count("T.events");
        for (int i = 1; i <= n; ++i)
            if (Str("T.events[" + std::to_string(i) + "]") == event) return true;
        return false;
    }

    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<engine::Player> player;
    // A member, so the characters whose pointer goes into argv are still there after Boot returns.
    std::string addr;
};

TEST_F(NetScript, ACutSessionIsResumedWithReuseAndLosesNothing) {
    Boot(devserver::Scenario::CloseAfter, 2);
    app::Lua::Execute("T.Connect('a', true)");
    // The connected event alone is not enough: the key must have left "0", or the reuse line
    // awaited below would be built from the wrong key.
    ASSERT_TRUE(Until([&] { return Saw("a connected true") && Str("T.links.a.SessionKey") != "0"; }));
    const std::string key = Str("T.links.a.SessionKey");  // decimal text: all 64 bits kept
    app::Lua::Execute("for i = 1, 4 do T.Send('a', i, 'm' .. i) end");
    ASSERT_TRUE(Until([&] { return Saw("a disconnected 2"); }));  // the server cut the connection
    // Shows that messages were still outstanding at the cut; with all four already received, the
    // resume below would prove nothing about loss.
    EXPECT_LT(Count("T.got"), 4);

    // The scripts resume the session on a new link once it is up.
    app::Lua::Execute(
        "local b = T.Connect('b', true) "
        "b.EventsConnected:Add(function(id, ok) if ok then T.reuseAsked = b:Reuse(T.links.a) end end)");
    ASSERT_TRUE(Until([&] { return Count("T.got") >= 4 && Saw("b reuse ok " + key); }));
    EXPECT_EQ(Str("T.reuseAsked"), "true");
    app::Lua::Execute("T.Send('b', 5, 'm5')");
    ASSERT_TRUE(Until([&] { return Count("T.got") >= 5; }));
    // m5 is sent after the resume, so a repeated m1 to m4 shows up either as a count above 5 or as
    // a wrong body in the loop.
    ASSERT_EQ(Count("T.got"), 5);  // each message once, in order
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(Str("T.got[" + std::to_string(i) + "]"), "m" + std::to_string(i));
    EXPECT_EQ(Str("T.links.b.SessionKey"), key);
    // The session has moved: the new link carries the old key and the old link is back to "0".
    EXPECT_EQ(Str("T.links.a.SessionKey"), "0");
    EXPECT_EQ(server->reuseAccepted.load(), 1);
}

TEST_F(NetScript, ARefusedReuseRaisesTheFailureEvent) {
    Boot(devserver::Scenario::RefuseReuse);
    app::Lua::Execute("T.Connect('a', true)");
    ASSERT_TRUE(Until([&] { return Saw("a connected true") && Str("T.links.a.SessionKey") != "0"; }));
    app::Lua::Execute("T.links.a:ForceDisconnect() T.Connect('b', true)");
    ASSERT_TRUE(Until([&] { return Saw("b connected true"); }));
    // True only says that the request was made. The server's refusal arrives later as an event,
    // with key 0, and leaves the new link connected.
    EXPECT_EQ(Str("T.links.b:Reuse(T.links.a)"), "true");
    ASSERT_TRUE(Until([&] { return Saw("b reuse failed 0"); }));
    EXPECT_EQ(Str("T.links.b:IsConnected()"), "true");
}

// At 0.5 s a frame, 25 s of game time take about 50 frames, so the time-out is reached long before
// the real-time limit of Until.
TEST_F(NetScript, AHeartbeatTimeOutReachesTheScript) {
    Boot(devserver::Scenario::NoPong);
    app::Lua::Execute("T.Connect('a', false)");
    ASSERT_TRUE(Until([&] { return Saw("a connected true"); }));
    // 25 s of game time without a pong.
    ASSERT_TRUE(Until([&] { return Saw("a disconnected 3"); }, 0.5));
    // The clock no longer advances here, so the destroy event has to follow the disconnect without
    // further game time.
    ASSERT_TRUE(Until([&] { return Saw("a destroy"); }));
}

}  // namespace
}  // namespace servicestest
