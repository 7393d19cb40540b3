// The Stats and Voice modules from Lua in the booted client, with the dev SDK adapter standing in
// for the platform, and the WebProxy module against the test HTTP server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ServicesFixture.h"
#include "engine/player/Player.h"
#include "services/modules/WebProxy.h"
#include "services/sdk/DevSDKAdapter.h"
#include "support/TestHttpServer.h"

namespace servicestest {
namespace {

using services::DevSDKAdapter;
using services::DevSDKScript;

// Runs the whole client inside a test: a script of SDK answers is installed, the player is pumped
// frame by frame on the test thread, and Lua is driven through global variables. Nothing moves in
// the background of a test body. Answers that take time arrive only while frames run, so a test
// sends its calls, runs frames, then reads the Lua globals back as text. Boot must come first,
// since every other step needs the Lua state or the adapter's session.
class BootedClient : public ServicesFixture {
protected:
    void Boot(DevSDKScript script) {
        // The script goes in before the player is created, so it is already in place for whatever
        // runs during start-up.
        DevSDKAdapter::Use(std::move(script));
        MountDemoWithMain("");
        player = std::make_unique<engine::Player>();
        ASSERT_TRUE(Until([] { return CoreFoundation::App::IsInitialized() && app::Lua::lua(); }));
    }
    void TearDown() override {
        // The player may be null when a test ends before Boot created it. It is shut down and
        // destroyed before the base fixture cleans up, so it never outlives what that fixture
        // provides.
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }
    template <class F>
    bool Until(F done) {
        // The 20 second limit uses the steady clock, so a change of the system time cannot shorten
        // or stretch it. A frame runs before each check, so the condition is first tested after
        // one frame.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            player->RunFrame();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player->RunFrame();
    }
    std::string Str(const std::string& expr) {
        // The value travels through the global __probe, since Execute is used here without a
        // result. Because of tostring, a Lua nil comes back as the text "nil", which Answer relies
        // on. The expression is pasted into the chunk, so it must be valid Lua source.
        app::Lua::Execute("__probe = tostring(" + expr + ")");
        return app::Lua::lua()->GetTable("_G")->RawGet("__probe").AsString();
    }
    // The error a Lua chunk raises (without the chunk's position), or "ok".
    std::string ErrorOf(const std::string& code) {
        // pcall turns the error into a value, and gsub cuts a leading position such as [string
        // "x"]:1: from it. The parentheses around the gsub call drop its second result, the number
        // of replacements.
        return Str("(function() local ok, e = pcall(function() " + code +
                   " end) return ok and 'ok' or (tostring(e):gsub('^%[string [^%]]*%]:%d+: ', '')) end)()");
    }
    // The received commands from `from` on, as "name [values]" with each value's kind.
    std::vector<std::string> Received(size_t from = 0) {
        std::vector<std::string> out;
        auto session = DevSDKAdapter::Session();
        if (!session) return out;
        for (size_t i = from; i < session->received.size(); ++i) {
            auto& r = session->received[i];
            std::string s = r.name;
            for (auto& v : r.values) {
                // Nil is tested first and strings are told apart by kind; numbers need the boxed
                // type, so a change of width shows up in the expected text. A 32-bit 12 gives
                // "i32:12", a 64-bit 5 gives "i64:5", and nil gives "nil:" with nothing after the
                // colon.
                const char* kind = v.IsNil()                                 ? "nil"
                                   : v.kind() == engine::VariantKind::String ? "s"
                                   : v.boxed() == engine::BoxedType::Int32   ? "i32"
                                   : v.boxed() == engine::BoxedType::Int64   ? "i64"
                                   : v.boxed() == engine::BoxedType::Double  ? "d"
                                   : v.boxed() == engine::BoxedType::Float   ? "f"
                                                                             : "?";
                s.append(" ").append(kind).append(":").append(v.IsNil() ? "" : v.ToString());
            }
            out.push_back(s);
        }
        return out;
    }
    size_t ReceivedCount() {
        auto session = DevSDKAdapter::Session();
        return session ? session->received.size() : 0;
    }

    std::unique_ptr<engine::Player> player;
};

DevSDKScript StatsAndVoice() {
    DevSDKScript s;
    s.answers.push_back({"Stats.*", false, {}, 1});
    s.answers.push_back({"Voice.Login", false, {engine::Variant(5), engine::Variant("busy")}, 1});
    s.answers.push_back({"Voice.BeginRecord", false, {}, 1});
    s.answers.push_back({"Voice.Stop", true, {}, 0});  // declined
    return s;  // Voice.EndRecord: claimed, answered by the test
}

// While a command waits for its answer, another of the same name is not sent: LevelBegin("1-2") is
// missing from the received list. Different names don't block each other, so OnEvent and the first
// LevelBegin both go out. After the answers, OnEvent can be sent again.
TEST_F(BootedClient, StatsSendTypedValuesAndOneCommandOfANameAtATime) {
    Boot(StatsAndVoice());
    app::Lua::Execute(R"(
        Stats.OnEvent("open")
        Stats.LevelBegin("1-1")
        Stats.LevelBegin("1-2")
    )");
    Frames(2);  // both answered
    app::Lua::Execute(R"(
        Stats.OnEvent("open", "bag")
        Stats.CoinGain("c1", "gold", 5, 4294967296)
        Stats.SetLevel(12)
        Stats.PaymentSuccess("o1", "iap", 6.5, "CNY", "card")
        Stats.Login(nil, "s1")
    )");
    // The parameter decides the type, not the size of the number: 5 goes out as i64 just like
    // 4294967296, which is 2^32 and would not fit in 32 bits. A nil argument keeps its place in
    // the list.
    EXPECT_EQ(Received(), (std::vector<std::string>{
                              "Stats.OnEvent s:open",
                              "Stats.LevelBegin s:1-1",
                              "Stats.OnEvent s:open s:bag",
                              "Stats.CoinGain s:c1 s:gold i64:5 i64:4294967296",
                              "Stats.SetLevel i32:12",
                              "Stats.PaymentSuccess s:o1 s:iap d:6.5 s:CNY s:card",
                              "Stats.Login nil: s:s1",
                          }));
    // The three ways to miss the signature: too few arguments, a wrong type and too many. The
    // number 5 is refused rather than turned into a string.
    for (const char* call : {"Stats.OnEvent()", "Stats.OnEvent(5)", "Stats.OnEvent('a', 'b', 'c')"})
        EXPECT_EQ(ErrorOf(call), "invalid arguments to method: GameWorld.Luas.Proxies.Stats.OnEvent") << call;
}

TEST_F(BootedClient, VoiceCommandsAndAnswers) {
    Boot(StatsAndVoice());
    app::Lua::Execute(R"(
        got = {}
        sent = {
            Voice.Login("u1", "Ann", function(code) got[#got + 1] = "login " .. code end),
            Voice.BeginRecord("c1"),
            Voice.BeginRecord("c2", false),
            Voice.EndeRecord("c1", function(v) got[#got + 1] = "end " .. tostring(v[1]) end),
            Voice.EndeRecord("c2", function(v) got[#got + 1] = "end " .. tostring(v[1]) end),
            Voice.Play("", function() got[#got + 1] = "played" end),
            Voice.Stop(),
        }
        r = {} for i = 1, 7 do r[i] = tostring(sent[i]) end
    )");
    // Play with an empty string and the declined Stop return false, and neither shows up among the
    // received commands below.
    EXPECT_EQ(Str("table.concat(r, ',')"), "true,true,true,true,true,false,false");
    // BeginRecord puts a number before the id: 1 when the second Lua argument is left out, 2 when
    // it is false. Unlike the Stats commands, two EndRecord commands may wait at the same time.
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"Voice.Login s:u1 s:Ann", "Voice.BeginRecord i32:1 s:c1",
                                        "Voice.BeginRecord i32:2 s:c2", "Voice.EndRecord", "Voice.EndRecord"}));
    Frames(2);
    // Only the code 5 reaches the Lua callback; the text "busy" goes to the log. Both EndRecord
    // calls are still waiting.
    EXPECT_EQ(Str("table.concat(got, ',')"), "login 5");
    EXPECT_EQ(Logged("Voice Login Fail: busy"), 1u);
    // Answers go to the oldest waiting call first, so "first" belongs to c1 and "second" to c2. No
    // frame runs before the check, so the callbacks must run inside Answer.
    DevSDKAdapter::Answer("Voice.EndRecord", {engine::Variant("first")});
    DevSDKAdapter::Answer("Voice.EndRecord", {engine::Variant("second")});
    EXPECT_EQ(Str("table.concat(got, ',')"), "login 5,end first,end second");
    EXPECT_EQ(ErrorOf("Voice.BeginRecord()"),
              "invalid arguments to method: GameWorld.Luas.Proxies.VoiceProxy.BeginRecord");

    // A successful login logs nothing.
    DevSDKAdapter::Session()->script.answers[1].values = {engine::Variant(0)};
    app::Lua::Execute("Voice.Login('u1', 'Ann', function(code) got[#got + 1] = 'login ' .. code end)");
    Frames(2);
    EXPECT_EQ(Str("got[#got]"), "login 0");
    // The one line counted here is the "busy" failure from the first login.
    EXPECT_EQ(Logged("Voice Login Fail"), 1u);
}

TEST_F(BootedClient, MiscAnswersReachTheAskerThenTheListeners) {
    Boot(DevSDKScript{});  // Misc commands are claimed and left for the test to answer
    // The two listeners are globals because a later chunk has to pass the same functions to cancel
    // them; a local would end with this chunk. They add to whatever table the global got holds at
    // that moment, so replacing it later clears the record.
    app::Lua::Execute(R"(
        got = {}
        local function add(s) got[#got + 1] = s end
        battery = function(name, v) add("listener " .. name .. " " .. tostring(v[1])) end
        net = function(name, v) add("net listener " .. tostring(v[1])) end
        Misc.GetBatteryInfo(function(level, f) add(string.format("battery %d %.2f", level, f)) end)
        Misc.ListenerBattleAndSingal(battery, net)
        Misc.GetNetInfo(function(level, f) add(string.format("net %d %.2f", level, f)) end)
        Misc.GetNetInfo(function() add("second net") end)
        Misc.SetThreshold(0.2, 0.5)
        r = Signal.GetSignal()
    )");
    EXPECT_EQ(Str("r"), "Wifi");
    // GetNetInfo was called twice, but Misc.NetInfo is sent once because the first call is still
    // waiting. The second callback never runs, so "second net" appears in none of the checks
    // below.
    EXPECT_EQ(Received(), (std::vector<std::string>{"Misc.BatteryInfo", "Misc.NetInfo", "Misc.Threshold f:0.2 f:0.5"}));
    // The pending asker first, then the listener registered after it was asked.
    DevSDKAdapter::Answer("Misc.BatteryInfo", {engine::Variant(80), engine::Variant(0.75)});
    EXPECT_EQ(Str("table.concat(got, ',')"), "battery 80 0.75,listener Misc.BatteryInfo 80");
    // Values of other kinds are dropped for the asker (logged), the listener still hears them.
    DevSDKAdapter::Answer("Misc.NetInfo", {engine::Variant("strong"), engine::Variant(1)});
    EXPECT_EQ(Str("table.concat(got, ',')"), "battery 80 0.75,listener Misc.BatteryInfo 80,net listener strong");
    EXPECT_EQ(Logged("Misc: the answer to Misc.NetInfo is not (integer, number); dropped"), 1u);
    // The mismatch is caught before the asker is called, so it must not also appear as an error
    // raised by a callback.
    EXPECT_EQ(Logged("SDKManager: a callback"), 0u);

    app::Lua::Execute("got = {} Misc.CancelListenerBattleAndSingal(battery, net)");
    DevSDKAdapter::Answer("Misc.BatteryInfo", {engine::Variant(70), engine::Variant(0.5)});
    EXPECT_EQ(Str("#got"), "0");
}

// A listening socket that never accepts: requests to it wait for ever.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes the system pick a free one. The
        // port is only known after bind, so getsockname reads it back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        // This length is both input and output: it must hold the buffer's size before getsockname
        // is called.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/slow"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Adds a local HTTP server and a Lua helper, Keep, which stores each result as "ok|text" under a
// key. The server is a member, so it exists before SetUp and is destroyed only after TearDown has
// stopped the player.
class WebProxyTest : public BootedClient {
protected:
    void SetUp() override {
        BootedClient::SetUp();
        Boot({});
        app::Lua::Execute(
            "answers = {} function Keep(key) return function(ok, text) answers[key] = tostring(ok) .. '|' .. text end "
            "end");
    }
    std::string Answer(const std::string& key) {
        std::string a;
        // Each key should be used once per test, since an older answer under it would be returned
        // at once. If nothing arrives in time the result is "nil", which then fails the caller's
        // comparison.
        Until([&] { return (a = Str("answers['" + key + "']")) != "nil"; });
        return a;
    }
    testhttp::TestHttpServer server;
};

TEST_F(WebProxyTest, PostAndGet) {
    server.SetContent("the file", "\"v1\"");
    app::Lua::Execute("WebProxy.Post('" + server.Url() + "', '{\"a\":\"é\"}', Keep('post'))");
    EXPECT_EQ(Answer("post"), "true|the file");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, "{\"a\":\"é\"}");

    // Get glues the parameters on as they are.
    app::Lua::Execute("WebProxy.Get('" + server.Url("/fi") + "', 'le', Keep('glued'))");
    EXPECT_EQ(Answer("glued"), "true|the file");
    app::Lua::Execute("WebProxy.GetInCS('" + server.Url("/file") + "', '?x=1', Keep('query'))");
    EXPECT_EQ(Answer("query"), "false|HTTP/1.1 404");
    seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].path, "/file");
    EXPECT_EQ(seen[2].path, "/file?x=1");

    // Only http and https; an answer past the cap fails the request.
    app::Lua::Execute("WebProxy.Post('file:///etc/passwd', '', Keep('file'))");
    EXPECT_EQ(Answer("file"), "false|only http and https addresses are allowed: 'file:///etc/passwd'");
    // The content is the 8 bytes "the file", so a cap of 4 is enough to make the same request
    // fail.
    services::WebProxy::Settings().maxBodyBytes = 4;
    app::Lua::Execute("WebProxy.Get('" + server.Url() + "', '', Keep('big'))");
    EXPECT_EQ(Answer("big"), "false|the answer is larger than 4 bytes");

    for (const char* call : {"WebProxy.Post('u')", "WebProxy.Get()", "WebProxy.DownLoadFile('u', 'f')",
                             "WebProxy.DownLoadFileEx('u')", "WebProxy.GetTimeStamp(true, 1)"}) {
        // "WebProxy." is 9 characters long. In "WebProxy.Post('u')" the bracket is at index 13, so
        // 13 - 9 = 4 characters are taken, giving "Post".
        std::string name = std::string(call).substr(9, std::string(call).find('(') - 9);
        EXPECT_EQ(ErrorOf(call), "invalid arguments to method: GameWorld.LuaWraps.WebProxy." + name) << call;
    }
}

TEST_F(WebProxyTest, PostTimesOut) {
    SilentServer silent;
    auto start = std::chrono::steady_clock::now();
    app::Lua::Execute("WebProxy.Post('" + silent.Url() + "', 'x', Keep('slow'), 2)");
    std::string a = Answer("slow");
    EXPECT_EQ(a.rfind("false|", 0), 0u) << a;
    // Leaving out the first letter accepts both "Timeout" and "timeout".
    EXPECT_NE(a.find("imeout"), std::string::npos) << a;
    // The last argument of Post is the limit in seconds, here 2. The check allows 100 ms less for
    // timer rounding, and it shows that the request really waited instead of failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_F(WebProxyTest, DownloadReplacesTheFileOnlyWhenItSucceeds) {
    std::string big(300000, 'x');
    // A repeating alphabet rather than one letter, so blocks written in the wrong place would
    // usually change the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    server.SetContent(big, "\"v2\"");
    const fs::path dest = root / "persistent/dl/a.bin";
    app::Lua::Execute("progress = {} WebProxy.DownLoadFile('" + server.Url() +
                      "', 'dl/a.bin', Keep('dl'), function(p) progress[#progress + 1] = p end)");
    EXPECT_EQ(Answer("dl"), "true|");
    EXPECT_EQ(ReadFile(dest), big);
    EXPECT_GE(std::stoi(Str("#progress")), 1);
    // Every progress value must lie between 0 and 1 and none may be smaller than the one before
    // it.
    EXPECT_EQ(Str("(function() for i, p in ipairs(progress) do if p < 0 or p > 1 or (i > 1 and p < progress[i - 1]) "
                  "then return 'bad' end end return 'ok' end)()"),
              "ok");

    // The rows run in order and a fault stays set for the rows after it. The answer is only a
    // prefix, so "false|" accepts any error text.
    struct Case {
        const char* name;
        std::string url;
        std::function<void()> fault;
        std::string answer;
    } cases[] = {
        {"404", server.Url("/missing"), [] {}, "false|HTTP/1.1 404"},
        {"500", server.Url(), [&] { server.failWith = [] { return 500; }; }, "false|HTTP/1.1 500"},
        {"cut short", server.Url(),
         [&] {
             // Replaces the 500 left by the row before, so that this row fails through the cut
             // connection and not through the status.
             server.failWith = [] { return 0; };
             server.cutAfter = [] { return 1000L; };
         },
         "false|"},
        {"outside", server.Url(), [] {}, "false|destination '../evil.bin' is outside the persistent folder"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        // From the persistent folder, "../evil.bin" would land directly in root, which is where
        // the check after the loop looks for it.
        std::string local = std::string(c.name) == "outside" ? "../evil.bin" : "dl/a.bin";
        app::Lua::Execute("WebProxy.DownLoadFile('" + c.url + "', '" + local + "', Keep('" + c.name + "'))");
        std::string a = Answer(c.name);
        EXPECT_EQ(a.substr(0, c.answer.size()), c.answer);
        EXPECT_EQ(ReadFile(dest), big);  // the old file is kept
        // Data is not to be left behind under the destination's name plus ".download" after a
        // failure.
        EXPECT_FALSE(fs::exists(dest.string() + ".download"));
    }
    EXPECT_FALSE(fs::exists(root / "evil.bin"));

    // The resumable download hands its end and progress to the script functions.
    server.cutAfter = [] { return -1L; };
    app::Lua::Execute("exProgress = 0 WebProxy.DownLoadFileEx('" + server.Url() +
                      "', 'ex/b.bin', Keep('ex'), function(p) exProgress = p end)");
    EXPECT_EQ(Answer("ex"), "true|");
    EXPECT_EQ(ReadFile(root / "persistent/ex/b.bin"), big);
    EXPECT_GT(std::stod(Str("exProgress")), 0.0);
}

TEST_F(WebProxyTest, StreamingTextsStayInTheStreamingFolder) {
    WriteFile(root / "streaming/notes/a.txt", "héllo");
    // This file really exists, so the refusals below come from where it lies and not from a failed
    // read. The missing file inside the folder gets a different message.
    WriteFile(root / "secret.txt", "no");
    app::Lua::Execute("WebProxy.ReadStreamingAssetsTxt('notes/a.txt', Keep('rel'))");
    app::Lua::Execute("WebProxy.ReadStreamingAssetsTxt('file://" + (root / "streaming/notes/a.txt").string() +
                      "', Keep('url'))");
    app::Lua::Execute("WebProxy.ReadStreamingAssetsTxt('../secret.txt', Keep('up'))");
    app::Lua::Execute("WebProxy.ReadStreamingAssetsTxt('" + (root / "secret.txt").string() + "', Keep('abs'))");
    app::Lua::Execute("WebProxy.ReadStreamingAssetsTxt('notes/none.txt', Keep('none'))");
    EXPECT_EQ(Answer("rel"), "true|héllo");
    EXPECT_EQ(Answer("url"), "true|héllo");
    EXPECT_EQ(Answer("up"), "false|'../secret.txt' is not inside the streaming folder");
    EXPECT_EQ(Answer("abs"), "false|'" + (root / "secret.txt").string() + "' is not inside the streaming folder");
    EXPECT_EQ(Answer("none"), "false|cannot read 'notes/none.txt'");
    // The callback may be nil; the call must then still raise no error.
    EXPECT_EQ(ErrorOf("WebProxy.ReadStreamingAssetsTxt('notes/a.txt', nil)"), "ok");
}

// Gets a reference digest from Python, independent of the code under test. The text is placed
// between single quotes in a shell command, so it must not contain one. If Python cannot run, the
// result is empty and the caller's length check of 32 stops the test.
std::string PythonMd5(const std::string& ascii) {
    std::string cmd =
        "python3 -c \"import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest())\" '" + ascii + "'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[128];
        while (fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST_F(WebProxyTest, Helpers) {
    std::string s = Str("WebProxy.GetTimeStamp()"), t = Str("WebProxy.GetTimeStamp(true)"),
                ms = Str("WebProxy.GetTimeStamp(false)");
    // The two values come from separate calls, so the clock may pass into the next second between
    // them.
    EXPECT_LE(std::abs(std::stoll(s) - std::stoll(t)), 1);
    // False asks for milliseconds, which have three more digits than the same time in seconds.
    EXPECT_EQ(ms.size(), s.size() + 3);
    EXPECT_LE(std::abs(std::stoll(ms) / 1000 - std::stoll(s)), 1);
    EXPECT_GT(std::stoll(s), 1700000000);

    for (const char* text : {"", "hello world", "The quick brown fox 123!"}) {
        std::string md5 = PythonMd5(text);
        ASSERT_EQ(md5.size(), 32u);
        EXPECT_EQ(Str(std::string("WebProxy.GetMd5('") + text + "')"), md5);
        // For ASCII text the bytes are the same in UTF-8, so both functions must give the same
        // digest, also for the empty string.
        EXPECT_EQ(Str(std::string("WebProxy.GetUTF8Md5('") + text + "')"), md5);
    }
    // ASCII bytes mean the same in GBK and UTF-8, so the text must come back unchanged.
    EXPECT_EQ(Str("WebProxy.GbkToUtf8('plain ASCII 42')"), "plain ASCII 42");
    EXPECT_EQ(Str("WebProxy.GbkToUtf8(nil)"), "");
}

}  // namespace
}  // namespace servicestest
