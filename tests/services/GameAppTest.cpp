/*
 * Tests game start-up, from comparing version strings to a whole boot of the demo scene with a
 * player driven frame by frame. The boot fixture writes scripts and a scene into its own content
 * folder and packs them, then each test steps frames until the framework is initialized and only
 * then checks logs, Lua globals and saved preferences. Time comes from the fixture's clock, which
 * moves between frames, so results don't depend on machine speed. Anything a test changes in the
 * content must be in place before Boot, because Boot packs that folder and loads the scene. The
 * last tests need no boot: they check option parsing and the script globals of a bare host.
 */
#include <vector>

#include "ServicesFixture.h"
#include "engine/assets/BundleFile.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "framework/timing/TimerManager.h"
#include "main/PlayerCommand.h"
#include "app/input/InputHandler.h"
#include "app/scripts/TraceAnimator.h"

namespace servicestest {
namespace {

using app::GameApp;

// Parts compare as numbers, so 1.0.3 is older than 1.0.10 although text order says the opposite.
// Absent parts count as 0 and a fifth part is ignored. Empty parts are dropped, not read as 0:
// "1..2" equals "1.2", whereas 1.0.2 would be older. A line break separates parts just as a dot
// does.
TEST(GameAppVersion, CompareCountsFourIntegerPartsAndRefusesOthers) {
    struct Case {
        const char *s, *d;
        // -1 when s is older than d, 0 when they are equal, 1 when s is newer.
        int want;
    } cases[] = {
        {"1.0.3", "1.0.10", -1}, {"1.2.0.0", "1.2", 0}, {"1.2.3.4.9", "1.2.3.4.1", 0},
        {"2", "1.9.9.9", 1},     {"", "", 0},           {"1..2", "1.2", 0},
        {"1\n0\n7", "1.0.7", 0}, {"", "0.0.0.1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " vs " + c.d);
        EXPECT_EQ(GameApp::CompareVersionString(c.s, c.d), c.want);
    }
    // A part that is not a plain integer throws, whichever side it stands on. A blank before the
    // digit is enough, so callers must trim text read from files first.
    EXPECT_THROW(GameApp::CompareVersionString("1.x.0", "1.0"), FormatError);
    EXPECT_THROW(GameApp::CompareVersionString("1.0", "1. 2"), FormatError);
}

// The downloaded version wins only when it is strictly newer; a tie or an unreadable download
// keeps the built-in one. The choice itself must not throw on bad text, although the comparison
// does.
TEST(GameAppVersion, StartUpChoiceTable) {
    engine::Console::StartCapture();
    struct Case {
        const char *base, *ext, *current;
        bool preferExt;
    } cases[] = {
        {"1.0.3", "1.0.10", "1.0.10", true},  // downloaded is newer
        {"1.2.0.0", "1.2", "1.2.0.0", false},  // equal: built-in
        {"1.2.3.4.9", "1.2.3.4.1", "1.2.3.4.9", false},
        {"1.1", "", "1.1", false},  // nothing downloaded
        {"", "1.0.5", "1.0.5", true},  // no built-in version
        {"", "", "", false},
        {"1.1", "1.x", "1.1", false},  // unreadable downloaded version: built-in, logged
        {"", "1.x", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " / " + c.ext);
        auto choice = GameApp::ChooseVersion(c.base, c.ext);
        EXPECT_EQ(choice.current, c.current);
        EXPECT_EQ(choice.preferExt, c.preferExt);
    }
    // Only the two rows with "1.x" may log an error. An empty version is a normal state and stays
    // silent, so a higher count would mean that a missing download is reported as a fault.
    size_t fallbacks = 0;
    for (auto& e : engine::Console::StopCapture())
        if (e.message.find("[AssetVersion]") != std::string::npos && e.type == engine::LogType::Error) ++fallbacks;
    EXPECT_EQ(fallbacks, 2u);
}

// The whole start-up on the demo's game scene, with a content folder of the test's own, built-in
// bundles packed from it and a downloaded version file in the persistent folder.
class GameAppBoot : public ServicesFixture {
protected:
    // Main.lua and the bundles are left to Boot, so that a test can still edit the scene or add
    // scripts between the two.
    void SetUp() override {
        ServicesFixture::SetUp();
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        content = root / "content";
        WriteFile(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        fs::create_directories(content / "scenes");
        fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                      content / "scenes/Game.scene.json");
        fs::create_directories(content / "Lua");
        fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua",
                      content / "Lua/VantorBase.lua");
    }
    // Packs the content as it is at this moment; scripts written afterwards do not get into these
    // bundles.
    void Pack(const fs::path& out, const std::string& version) {
        assets::BundlePacker::Options o;
        o.contentDir = content.string();
        o.outDir = out.string();
        o.version = version;
        assets::BundlePacker::Pack(o);
    }
    // A version bundle with `version`, at `to`.
    void VersionFile(const std::string& version, const fs::path& to) {
        // The packer produces a full set of bundles, so it works in a folder of its own and only
        // the version bundle is copied out. The folder carries the version in its name, which
        // keeps packs of different versions apart within one test.
        fs::path tmp = root / ("pack_" + version);
        Pack(tmp, version);
        fs::create_directories(to.parent_path());
        fs::copy_file(tmp / "version.vantor3d", to, fs::copy_options::overwrite_existing);
    }
    // The script is written before packing so that the bundles contain it, and the paths and scene
    // are set before the player exists. An empty ext writes no downloaded version, but leaves
    // alone one that the test has already put in the persistent folder.
    void Boot(const std::string& mainScript, const std::string& base, const std::string& ext) {
        WriteFile(content / "Lua/Main.lua", mainScript);
        Pack(root / "streaming", base);
        if (!ext.empty()) VersionFile(ext, root / "persistent/bundles/_version.vantor3d");
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::ContentFolder::Mount(content.string());
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persistent").string());
        engine::Application::SetPlaying(true);
        engine::SceneManager::LoadScene("Game");
        player = std::make_unique<engine::Player>();
    }
    // The clock moves after the frame, so the first frame of a sequence still sees the starting
    // time and frame n runs at n * dt.
    void Frame(double dt = 0.016) {
        player->RunFrame();
        clock->Advance(dt);
    }
    // Needs a living interpreter, so it can't be used after the player has shut down.
    double Global(const std::string& name) { return app::Lua::lua()->GetTable("_G")->RawGet(name).AsNumber(); }
    // A test that shuts the player down itself must also reset the pointer, or the shutdown would
    // run a second time here.
    void TearDown() override {
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }

    fs::path content;
    // Null until Boot, and again once a test has ended the player itself.
    std::unique_ptr<engine::Player> player;
};

// The world functions only count their calls, and the test reads the counters as Lua globals.
// Enter is left for the test to call, so that it decides when the world starts. The long timer
// gives the shutdown a live script timer to clean up.
const char* const kCountingMain = R"(
    up, ai = 0, 0
    WorldInterface = {}
    function WorldInterface.OnUpdate() up = up + 1 end
    function WorldInterface.OnPlayerAiUpdate() ai = ai + 1 end
    function WorldInterface.OnShutdown() Debug.Log("world shutdown after " .. up .. " updates") end
    Debug.Log("versions " .. GameApp.GetAssetBaseVersion() .. " " .. GameApp.GetAssetExtVersion() .. " " .. GameApp.GetAssetCurVersion())
    function Enter() GameApp.EnterGame() end
    TimerProxy.AddTimer(100000, false)  -- still waiting at shutdown
)";

TEST_F(GameAppBoot, BootsPicksTheNewerDownloadAndTicksTheWorldAtItsIntervals) {
    Boot(kCountingMain, "1.0.3", "1.0.10");
    // The application object and the framework come up over several frames. The loops are bounded
    // so that a failed start ends in the assertion below instead of hanging.
    for (int i = 0; i < 10 && !GameApp::GetInstance(); ++i) Frame();
    ASSERT_NE(GameApp::GetInstance(), nullptr);
    for (int i = 0; i < 10 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    EXPECT_EQ(Logged("versions 1.0.3 1.0.10 1.0.10"), 1u);
    EXPECT_EQ(Logged("[AssetVersion]</color> 1.0.3, 1.0.10, 1.0.10"), 1u);
    // Bundles are taken from the download folder because 1.0.10 is newer than 1.0.3.
    EXPECT_TRUE(assets::SimpleBundleLoader::Instance().loadABFromExt());
    EXPECT_EQ(engine::PlayerPrefs::GetString("AssetBaseVersion"), "1.0.3");
    EXPECT_EQ(engine::PlayerPrefs::GetString("AssetExtVersion"), "1.0.10");
    EXPECT_EQ(Logged("UIRoot transform could not be found."), 0u);

    // Nothing reaches the world before EnterGame.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Global("up"), 0);
    app::Lua::Execute("Enter()");
    // Holds the frame numbers at which each counter changed, so the test checks when the calls
    // came as well as how many there were.
    std::vector<int> upFrames, aiFrames;
    double up = 0, ai = 0;
    // Frames 0 to 70 include both ends: 70 / 7 + 1 = 11 world updates and 70 / 2 + 1 = 36 AI
    // updates.
    for (int f = 0; f < 71; ++f) {
        Frame();
        if (Global("up") != up) upFrames.push_back(f), up = Global("up");
        if (Global("ai") != ai) aiFrames.push_back(f), ai = Global("ai");
    }
    // At 0.016 s a frame: the first frame calls both, then OnUpdate every 7th frame (0.112 s >= 0.1)
    // and OnPlayerAiUpdate every 2nd (0.032 s >= 0.03): due times count from the actual call.
    ASSERT_EQ(upFrames.size(), 11u);
    ASSERT_EQ(aiFrames.size(), 36u);
    // The exact frames tell the two ways of timing apart. On a fixed 0.1 s grid the third update
    // would be due at 0.2 s and fall on frame 13 (0.208 s); counted from the call on frame 7 it
    // falls on frame 14.
    for (size_t i = 0; i < upFrames.size(); ++i) EXPECT_EQ(upFrames[i], int(i) * 7);
    for (size_t i = 0; i < aiFrames.size(); ++i) EXPECT_EQ(aiFrames[i], int(i) * 2);

    // The interval from the scripts; 0 calls every frame.
    app::Lua::Execute("GameApp.LuaUpdateInterval = 0");
    // The value set by the script reaches the loop at once, without a frame in between.
    EXPECT_EQ(app::GameLoop::Instance().LuaUpdateDelay(), 0.0f);
    double before = Global("up");
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Global("up"), before + 4);

    // Shut down here and not in TearDown, because the checks below look at what remains
    // afterwards.
    player->Shutdown();
    player.reset();
    EXPECT_EQ(Logged("world shutdown after"), 1u);
    EXPECT_EQ(app::Lua::lua(), nullptr);  // the interpreter closed after the world's shutdown
    // The timers went with the managers' pools; the script slots forgot them (no dangling entry).
    CoreFoundation::Timer fresh;
    EXPECT_NE(services::LuaTimer::AddToSlots(&fresh), 0u);
}

// Entering the game without a world table is reported by the script function lookup, and the
// loop then skips the world calls.
TEST_F(GameAppBoot, EnteringWithoutAWorldInterfaceIsLogged) {
    Boot("function Enter() GameApp.EnterGame() end", "1.0", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    // None before Enter, so the message counted below comes from entering the game and not from
    // the start-up.
    EXPECT_EQ(Logged("GetFunc: 指定的Lua表不存在, WorldInterface"), 0u);
    app::Lua::Execute("Enter()");
    EXPECT_GE(Logged("GetFunc: 指定的Lua表不存在, WorldInterface"), 1u);
    // There is nothing to compare here: the frames only have to run without the world table.
    for (int i = 0; i < 5; ++i) Frame();
}

TEST_F(GameAppBoot, VersionFilesWithLineEndsOrBlanksStillCount) {
    // A version bundle written by hand, the text as another system would save it.
    const std::string text = " 1.0.10\r\n";
    // Written directly instead of through Pack, so that the blank and the line end are sure to be
    // in the asset.
    engine::BundleWriter w;
    w.AddAsset("version", "TextAsset", std::vector<uint8_t>(text.begin(), text.end()));
    fs::create_directories(root / "persistent/bundles");
    w.Save((root / "persistent/bundles/_version.vantor3d").string());
    // The empty ext keeps Boot from replacing the file just written.
    Boot(kCountingMain, "1.0.3", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    // The text is trimmed before it is compared. Untrimmed, the blank would make the comparison
    // throw and the built-in 1.0.3 would be chosen.
    EXPECT_EQ(GameApp::ExtAssetVersion(), "1.0.10");
    EXPECT_EQ(GameApp::CurAssetVersion(), "1.0.10");
    EXPECT_EQ(Logged("versions 1.0.3 1.0.10 1.0.10"), 1u);
    EXPECT_EQ(Logged("downloaded version ignored"), 0u);
    EXPECT_EQ(Logged("falling back"), 0u);
}

// Quitting from a timer handler shuts the game down while the timer pass is running: the pass
// must not touch the timers the shutdown pooled and freed, nor run the ones it dropped.
TEST_F(GameAppBoot, QuittingFromATimerHandlerEndsThePassSafely) {
    Boot(kCountingMain, "1.0", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    auto& timers = CoreFoundation::TimerManager::Get(CoreFoundation::eTM_Default);
    int quits = 0, after = 0;
    // Both timers are due 5 ms from now and a frame advances 16 ms, so one pass finds both due,
    // with the quitting one added first.
    timers.AddTimer(timers.CreateTimer(
        5,
        [&](CoreFoundation::TimerParams*) {
            ++quits;
            EXPECT_TRUE(CoreFoundation::App::Quit());
        },
        true));
    timers.AddTimer(timers.CreateTimer(
        5, [&](CoreFoundation::TimerParams*) { ++after; }, false));  // same millisecond
    for (int i = 0; i < 5; ++i) Frame();
    // Five frames are time enough for a repeating timer to fire more than once, so a count of 1
    // shows that it was really dropped.
    EXPECT_EQ(quits, 1);  // a repeating timer, stopped by the shutdown it started
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(CoreFoundation::App::IsInitialized() && app::Lua::lua() != nullptr);
}

TEST_F(GameAppBoot, UpdateEndTakesTheNewVersionFileIntoUse) {
    Boot(kCountingMain, "1.0.3", "1.0.10");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    // The new file arrives without the underscore, beside the _version file in use. The refresh
    // moves it over the old one, which is why the first name must be gone afterwards and the
    // second still there.
    VersionFile("1.1.0", root / "persistent/bundles/version.vantor3d");
    app::Lua::Execute("GameApp.RefreshUdpateAppVersion()");
    EXPECT_FALSE(fs::exists(root / "persistent/bundles/version.vantor3d"));
    EXPECT_TRUE(fs::exists(root / "persistent/bundles/_version.vantor3d"));
    EXPECT_EQ(GameApp::ExtAssetVersion(), "1.1.0");
    EXPECT_EQ(GameApp::CurAssetVersion(), "1.1.0");
    EXPECT_EQ(engine::PlayerPrefs::GetString("AssetExtVersion"), "1.1.0");
}

TEST_F(GameAppBoot, WithoutDownloadsTheBuiltInVersionIsCurrentAndTheMissingFileIsLogged) {
    // Must exist before Boot, or it would be missing from the packed bundles.
    WriteFile(content / "Lua/Include/probe.lua", "return 7");
    Boot(kCountingMain, "2.0", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    EXPECT_EQ(GameApp::CurAssetVersion(), "2.0");
    EXPECT_FALSE(assets::SimpleBundleLoader::Instance().loadABFromExt());
    EXPECT_EQ(Logged("没有扩展的 assetbundles"), 1u);
    // Include scripts come from their bundle, also when the prefix table was cleared before the
    // include bundle was first opened.
    EXPECT_EQ(Eval("GameApp.ClearLuaPath2AssetBundle() r = require('Include.probe')"), "7");
    // By now the include bundle is open, which is the other case. The package.loaded entry has to
    // go too, as require would otherwise return the cached 7 without asking the loader.
    EXPECT_EQ(
        Eval("GameApp.ClearLuaPath2AssetBundle() package.loaded['Include.probe'] = nil r = require('Include.probe')"),
        "7");
}

TEST_F(GameAppBoot, ScriptModulesAnswerFromLua) {
    Boot(kCountingMain, "1.0", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    // Simulated touches reach the input handler as touch down, up and click (id 1, at pos).
    std::vector<std::string> touches;
    // The delegates are kept in variables because the same ones are needed again to unsubscribe.
    CoreFoundation::Delegate<void(int, engine::Vector2)> down = [&](int id, engine::Vector2 p) {
        touches.push_back("down " + std::to_string(id) + " " + std::to_string(int(p.x)) + "," +
                          std::to_string(int(p.y)));
    };
    CoreFoundation::Delegate<void(int, engine::Vector2)> up = [&](int id, engine::Vector2) {
        touches.push_back("up " + std::to_string(id));
    };
    CoreFoundation::Delegate<void(int, engine::Vector2)> click = [&](int id, engine::Vector2) {
        touches.push_back("click " + std::to_string(id));
    };
    app::InputHandler::ScreenTouchDown() += down;
    app::InputHandler::ScreenTouchUp() += up;
    app::InputHandler::ScreenTouchClick() += click;
    // Six calls with different kinds give just three events, so the remaining kinds, 7 among them,
    // must be ignored without an error.
    app::Lua::Execute(
        "for t = 0, 4 do InputProxy.SimulateInput(t, Vector3.New(3, 4, 0)) end InputProxy.SimulateInput(7, "
        "Vector3.New(0, 0, 0))");
    EXPECT_EQ(touches, (std::vector<std::string>{"down 1 3,4", "up 1", "click 1"}));
    // The handlers refer to the local list, so they must be removed before it goes out of scope.
    app::InputHandler::ScreenTouchDown() -= down;
    app::InputHandler::ScreenTouchUp() -= up;
    app::InputHandler::ScreenTouchClick() -= click;
    EXPECT_TRUE(app::InputHandler::IsInitialized());  // started by the game application

    EXPECT_EQ(Eval("r = GameApp.CompareVersionString('1.0.3', '1.0.10')"), "-1");
    // pcall returns the status first and the error second; select(2, ...) picks the message, which
    // shows that the C++ exception arrives as a script error.
    EXPECT_EQ(Eval("r = select(2, pcall(GameApp.CompareVersionString, '1.x', '1')):find('not an integer') ~= nil"),
              "true");
    // Boot sets the Linux player, which has no name of its own here and reads as Other.
    EXPECT_EQ(Eval("r = GameApp.GetEngineVersion() .. ' ' .. GameApp.GetPlatformName() .. ' ' .. NetProxy.GetOsName()"),
              "0.1.5 Other Other");
    // The interval is stored as a float, and 0.1 widened to a Lua number shows the rounding.
    EXPECT_EQ(Eval("r = GameApp.LuaUpdateInterval"), "0.10000000149012");
    app::Lua::Execute(
        "Debug.Log('plain line') Debug.LogWarning('warned line') Debug.LogError('error line')"
        " Debug.DrawLine(Vector3.New(0,0,0), Vector3.New(1,1,1))");
    EXPECT_EQ(Logged("plain line"), 1u);
    EXPECT_EQ(Logged("warned line"), 1u);
    EXPECT_EQ(Logged("error line"), 1u);
    // 70000 is above 65535, the highest port number, so it must be refused and not cut down to 16
    // bits.
    EXPECT_EQ(Eval("r = pcall(NetProxy.Connect, '127.0.0.1', 70000, false, false, false, false)"), "false");
    EXPECT_EQ(Eval("r = pcall(NetProxy.SetLuaMsgDispatcher, 5)"), "false");

    // The platform names of the modules.
    struct Case {
        engine::RuntimePlatform p;
        const char* name;
    } cases[] = {{engine::RuntimePlatform::WindowsEditor, "Windows"},
                 {engine::RuntimePlatform::WindowsPlayer, "Windows"},
                 {engine::RuntimePlatform::IPhonePlayer, "iOS"},
                 {engine::RuntimePlatform::Android, "Android"},
                 {engine::RuntimePlatform::OSXPlayer, "Other"}};
    // The platform changes while the game is running, so both modules have to look it up on each
    // call instead of keeping the name from start-up.
    for (const Case& c : cases) {
        engine::Application::SetPlatform(c.p);
        EXPECT_EQ(Eval("r = NetProxy.GetOsName() .. '/' .. GameApp.GetPlatformName()"),
                  std::string(c.name) + "/" + c.name);
    }
}

TEST_F(GameAppBoot, DebuggerAddressIsOnlyStoredAndDebugToolsNeedAnArgumentOrADebugBuild) {
    const char* argv[] = {"vantor", "ZBSDebuggerAddress=127.0.0.1:8172"};
    engine::Application::SetCommandLine(argv);
    // Counts how often the application opens the debug tools, in place of a real tools window.
    struct CountingTools final : app::IDebugToolsService {
        int opened = 0;
        void Open() override { ++opened; }
    } tools;
    int& opened = tools.opened;
    // Has to be set before Boot, as the tools are opened during the start-up.
    runtime->game.debugTools = &tools;
    runtime->Install();
    Boot(kCountingMain, "1.0", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    EXPECT_EQ(app::Lua::ZbsDebuggerAddress(), "127.0.0.1:8172");
#ifdef NDEBUG
    // The command line above has no argument that turns the tools on, so the build type alone
    // decides.
    EXPECT_FALSE(GameApp::DebugToolsEnabled());
    EXPECT_EQ(opened, 0);
#else
    EXPECT_TRUE(GameApp::DebugToolsEnabled());
    EXPECT_EQ(opened, 1);
#endif
    // The address is static and outlives the test; left in place, it would be seen by tests that
    // run later in the same process.
    app::Lua::ZbsDebuggerAddress().clear();
}

TEST_F(GameAppBoot, AMissingUIRootIsMadeAndReported) {
    std::string scene = ReadFile(content / "scenes/Game.scene.json");
    auto at = scene.find(R"("name": "UIRoot")");
    // Stops here if the demo scene no longer spells the name this way, since replace would throw
    // on npos.
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, std::string(R"("name": "UIRoot")").size(), R"("name": "Other")");
    // Changes only the copy in the test's own folder, and must come before Boot loads the scene.
    WriteFile(content / "scenes/Game.scene.json", scene);
    Boot(kCountingMain, "1.0", "");
    for (int i = 0; i < 20 && !CoreFoundation::App::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(CoreFoundation::App::IsInitialized());
    EXPECT_EQ(Logged("App/UIRoot transform could not be found."), 1u);
    EXPECT_NE(engine::GameObject::Find("UIRoot"), nullptr);
}

TEST(PlayerCommandStreaming, TheBuiltInBundleFolderIsAnOption) {
    std::vector<std::string> args{"--streaming", "packed", "--arg", "ServerAddress=127.0.0.1:1"};
    auto o = cli::PlayerCommand::ParseRun(args);
    EXPECT_EQ(o.streaming, "packed");
    // An option that needs a value but ends the command line is an error, not an empty folder
    // name.
    std::vector<std::string> bad{"--streaming"};
    EXPECT_THROW(cli::PlayerCommand::ParseRun(bad), Error);
}

TEST_F(ServicesFixture, TheClassesBuiltSoFarAreGlobalsAfterSetUp) {
    StartScriptHost();
    // TraceAnimator is registered by its own call, in addition to what the script host sets up.
    app::TraceAnimator::Init(*app::Lua::lua());
    for (const char* name : {"Launcher",
                             "PlatformSetting",
                             "MemoryBuffer",
                             "BinaryData",
                             "LogEx",
                             "Profiler",
                             "NavMeshHelper",
                             "NetLinkBase",
                             "NetClientLink",
                             "LuaBinaryProtocol",
                             "LuaCompactProtocol",
                             "GameApp",
                             "NetProxy",
                             "Debug",
                             "InputProxy",
                             "Util",
                             "TimerProxy",
                             "TraceAnimator",
                             "CameraManager",
                             "CameraController",
                             "ImageEffect",
                             "NavMeshTriangulation",
                             "Ray",
                             "Matrix4x4"}) {
        SCOPED_TRACE(name);
        // A class that was never registered reads as "nil" here and fails under its own name,
        // without a script error that would hide the others.
        EXPECT_EQ(Eval(std::string("r = type(") + name + ")"), "table");
    }
    EXPECT_EQ(Eval("r = type(NavMeshHelper.GetHeight) .. type(GameApp.EnterGame) .. type(Util.BuffToString)"),
              "functionfunctionfunction");
    // The ray starts at the origin and points up, so the point at distance 2 has y = 2.
    EXPECT_EQ(Eval("r = type(CameraManager.ScreenPointToRay) .. type(CameraManager.GetImageEffect) .. "
                   "tostring(Ray.New(Vector3.zero, Vector3.up):GetPoint(2).y)"),
              "functionfunction2");
}

// With only the script host running there is no application object. The module must raise an error
// that a script can catch; match cuts the message down to the words that matter.
TEST_F(ServicesFixture, GameAppModuleFailsWithoutTheApplication) {
    StartScriptHost();
    EXPECT_EQ(
        Eval("local ok, e = pcall(GameApp.EnterGame) r = tostring(ok) .. ' ' .. tostring(e):match('does not exist')"),
        "false does not exist");
}

}  // namespace
}  // namespace servicestest
