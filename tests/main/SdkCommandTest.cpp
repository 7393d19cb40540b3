// The client on packed content with the dev SDK adapter and an answer file: start-up brings the
// adapter up (or skips it), and Stats and Voice calls from Lua reach it and are answered.
#include "ClientRunSupport.h"

#include "framework/boot/App.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

const char* kAnswers = R"({
  "format": "vantor-sdk-answers", "version": 1,
  "prefixes": ["Account", "Stats", "Voice", "Misc"],
  "initialize": {"ok": true, "afterFrames": 2, "args": {"ChannelName": "dev-store"}},
  "answers": [
    {"command": "Voice.Login", "values": [0, "welcome"], "afterFrames": 3},
    {"command": "Stats.*"}
  ]
})";

const char* kMain = R"(
    Stats.LevelBegin("1-1")
    Stats.LevelBegin("1-1")
    local sent = Voice.Login("u1", "Ann", function(code) print("voice login answered: " .. code) end)
    print("voice login sent: " .. tostring(sent))
)";

TEST(SdkCommand, DevAdapterStartsFromItsAnswerFileAndAnswersTheScripts) {
    fs::path root = fs::temp_directory_path() / ("vantor-sdk-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + std::string(clientrun::kAppNode) + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
    clientrun::Write(root / "content/Resources/SDK/DevAnswers.json", kAnswers);
    clientrun::Write(root / "content/Lua/Main.lua", kMain);

    std::string channel;
    auto readChannel = [&channel] { channel = CoreFoundation::App::GetAppArg("ChannelName"); };
    clientrun::RunResult run = clientrun::RunPacked(root, 40, readChannel, {"--arg", "DevSDKAnswers=SDK/DevAnswers"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(channel, "dev-store");  // the adapter's start-up result replaced the settings' "demo"
    EXPECT_EQ(run.Count("DevSDKAdapter: standing in for the platform SDKs with 4 prefixes"), 1);
    EXPECT_EQ(run.Count("DevSDKAdapter: received Stats.LevelBegin [\"1-1\"]"), 1);  // the second was pending
    EXPECT_EQ(run.Count("DevSDKAdapter: received Voice.Login [\"u1\", \"Ann\"]"), 1);
    EXPECT_EQ(run.Count("voice login sent: true"), 1);
    EXPECT_EQ(run.Count("DevSDKAdapter: answered Voice.Login [0, \"welcome\"]"), 1);
    EXPECT_EQ(run.Count("voice login answered: 0"), 1);
    EXPECT_EQ(run.Count("Voice Login Fail"), 0);

    // Skipped: no adapter, the commands are refused and nothing answers.
    run = clientrun::RunClient(root, 40, {}, {"--arg", "DevSDKAnswers=SDK/DevAnswers", "--arg", "SkipSDK=True"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("DevSDKAdapter"), 0);
    EXPECT_EQ(run.Count("voice login sent: false"), 1);
    EXPECT_EQ(run.Count("voice login answered"), 0);

    // A broken answer file leaves the adapter out with a warning that says why.
    clientrun::Write(root / "content/Resources/SDK/DevAnswers.json",
                     R"({"format": "vantor-sdk-answers", "version": 2})");
    run = clientrun::RunClient(root, 40, {}, {"--arg", "DevSDKAnswers=SDK/DevAnswers"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("This SDK adapter is not supported: DevSDKAdapter"), 1);
    EXPECT_EQ(run.Count("SDK/DevAnswers: \"version\" must be 1"), 1);
    EXPECT_EQ(run.Count("voice login sent: false"), 1);
    fs::remove_all(root);
}

}  // namespace
