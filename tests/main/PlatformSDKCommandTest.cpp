// The scripts' account module in the client on packed content, with the dev SDK adapter standing
// in for the platform's account service: logins, switches, payments, the built-in login with and
// without debug tools, and the built-in registration.
#include <chrono>
#include <thread>

#include "ClientRunSupport.h"
#include "app/overlays/DebugOverlayGate.h"
#include "services/sdk/DevSDKAdapter.h"
#include "support/TestHttpServer.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Priority below the built-in adapter's, so that the built-in one sees "login" first (and
// declines it) and its built-in login answers the command the dev adapter leaves pending.
std::string Answers(const std::string& channel, bool answerLogin) {
    return R"({
  "format": "vantor-sdk-answers", "version": 1, "prefixes": ["Account"], "priority": -5,
  "initialize": {"args": {"ChannelName": ")" +
           channel + R"("}},
  "answers": [)" +
           (answerLogin ? R"({"command": "Account.login", "values": [true, "uid=7"], "afterFrames": 1},)" : "") +
           R"(
    {"command": "Account.pay", "values": [0, "order-1", 6.5], "afterFrames": 2},
    {"command": "Account.changeAccount", "values": [true, "acc=2"], "afterFrames": 3},
    {"command": "Account.showExitDailog", "values": [true], "afterFrames": 1}
  ]
})";
}

const char* kMain = R"(
    local function join(...)
        local t = {}
        for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
        return table.concat(t, ",")
    end
    SdkInterface = {}
    function SdkInterface.OnSdkLoginResult(text) print("login result: " .. text) end
    function SdkInterface.OnSwitchAccount(text) print("switched: " .. text) end
    function SdkInterface.OnSdkPayResult(...) print("pay result: " .. join(...)) end
    function SdkInterface.OnSdkExitResult(...)
        -- Later than start-up: the built-in requests run with debug tools as the test set them.
        if not BUILTIN then return end
        PlatformSDK.BuildinRequestLogin("ann", "s3cret&x")
        PlatformSDK.BuildinRequestRegister("ann", "pw", function(ok, text)
            print("bare register: " .. tostring(ok) .. " " .. text)
        end)
        if REGISTER_URL then
            PlatformSDK.BuildinSdkSetUrl(REGISTER_URL)
            PlatformSDK.BuildinRequestRegister("ann", "p&w=1", function(ok, text)
                print("register: " .. tostring(ok) .. " " .. text)
            end)
        end
    end
    -- Login last: the built-in adapter answers under the last name it was offered.
    PlatformSDK.Exit()
    PlatformSDK.StartPay("order-1")
    PlatformSDK.StartLogin()
    PlatformSDK.StartLogin()
    if not BUILTIN then PlatformSDK.ChangeAccount() end
)";

struct Content {
    fs::path root;
    explicit Content(const std::string& main) {
        root = fs::temp_directory_path() / ("vantor-platform-run-" + std::to_string(::getpid()));
        fs::remove_all(root);
        clientrun::Write(root / "content/settings.json",
                         R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        clientrun::Write(root / "content/scenes/Game.scene.json", R"({
          "format": "vantor-scene", "version": 1, "name": "Game",
          "objects": [)" + std::string(clientrun::kAppNode) + R"(
            {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
              {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
        clientrun::Write(root / "content/Lua/Main.lua", main);
    }
    ~Content() { fs::remove_all(root); }
    void SetAnswers(const std::string& json) { clientrun::Write(root / "content/Resources/SDK/DevAnswers.json", json); }
};

const std::vector<std::string> kDevArgs = {"--arg", "DevSDKAnswers=SDK/DevAnswers"};

std::vector<std::string> With(std::vector<std::string> more) {
    std::vector<std::string> a = kDevArgs;
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST(PlatformSDKCommand, LoginSwitchAndPayReachTheScripts) {
    Content c(kMain);
    c.SetAnswers(Answers("", true));
    int frame = 0;
    // The platform raises switches of its own accord, after the login and the account change:
    // true (a doubled line would mean two registrations), then false.
    auto afterFrame = [&frame] {
        ++frame;
        if (frame == 30)
            services::DevSDKAdapter::Answer("Account.switchAccount", {engine::Variant(true), engine::Variant("uid=8")});
        if (frame == 31)
            services::DevSDKAdapter::Answer("Account.switchAccount",
                                            {engine::Variant(false), engine::Variant("uid=9")});
    };
    clientrun::RunResult run = clientrun::RunPacked(c.root, 40, afterFrame, kDevArgs);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("StartLogin"), 2);
    EXPECT_EQ(run.Count("DevSDKAdapter: received Account.login []"), 1);  // the second was pending
    EXPECT_EQ(run.Count("login result: uid=7"), 1);
    EXPECT_EQ(run.Count("login result: acc=2"), 1);  // two logins, one switch registration
    EXPECT_EQ(run.Count("pay result: 0,order-1,6.5"), 1);
    EXPECT_EQ(run.Count("switched: uid=8"), 1);
    EXPECT_EQ(run.Count("switched: uid=9"), 0);

    // A channel build logs the login and sends nothing.
    c.SetAnswers(Answers("dev", true));
    run = clientrun::RunPacked(c.root, 40, {}, kDevArgs);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("StartLogin"), 2);
    EXPECT_EQ(run.Count("received Account.login"), 0);
    EXPECT_EQ(run.Count("received Account.changeAccount"), 0);
    EXPECT_EQ(run.Count("login result"), 0);
    EXPECT_EQ(run.Count("pay result: 0,order-1,6.5"), 1);
}

TEST(PlatformSDKCommand, BuiltInRequestsOnlyWithDebugTools) {
    testhttp::TestHttpServer server;
    Content c("BUILTIN = true REGISTER_URL = '" + server.Url("/acc/") + "'\n" + kMain);
    c.SetAnswers(Answers("", false));  // login stays pending for the built-in one to answer

    // Debug tools on: the built-in login answers the pending login without the password, and
    // registration goes to the test server with its values encoded (which has nothing at that
    // path: the callback hears the 404). The HTTP answer comes from another thread: each frame
    // leaves it a little time.
    auto paced = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    clientrun::RunResult run = clientrun::RunPacked(c.root, 200, paced, With({"--arg", "DebugOverlay=true"}));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("login result: userName=ann&token="), 1);
    EXPECT_EQ(run.Count("s3cret"), 0);
    EXPECT_EQ(run.Count("bare register: false the registration address must be https or loopback: 'register?'"), 1);
    EXPECT_EQ(run.Count("register: false HTTP/1.1 404"), 1);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/acc/register?");
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, "account_name=ann&account_pwd=p%26w%3D1&phone_no=110&email=");
    for (auto& e : run.log) EXPECT_EQ(e.message.find("p&w=1"), std::string::npos) << e.message;

    // Off (a release build without the argument): both refused, the registration told so.
    auto release = [] { app::DebugOverlayGate::debugBuild() = false; };
    run = clientrun::RunClient(c.root, 40, release, kDevArgs);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("the built-in login is refused while debug tools are off"), 1);
    EXPECT_EQ(run.Count("login result"), 0);
    EXPECT_EQ(run.Count("bare register: false the built-in registration needs debug tools"), 1);
    EXPECT_EQ(run.Count("register: false the built-in registration needs debug tools"), 2);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
