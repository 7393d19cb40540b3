/*
 * Drives the static runtime services (application settings, console, screen, device information)
 * through their C++ calls, and some of them again through the type registry, where a null object
 * stands for a static receiver. The fixture is empty, so tests read a service's defaults before
 * they change them, and the order of the checks matters. Console messages take two paths:
 * listeners get the raw text with stack and type, while the echo to stderr goes through markup
 * rendering. Listeners are held by token and must be removed by it before the locals they capture
 * go away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/EngineTypes.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/SystemInfo.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

class ApplicationTest : public ::testing::Test {};

TEST_F(ApplicationTest, CommandLineBecomesKeyValuePairs) {
    // The list ends at the null pointer, and the program name in front makes no entry. Six keys
    // result: SkipSDK, content, lang, windowed, port and 7. The second SkipSDK replaces the first,
    // and neither "stray" nor the bare "--" adds a key of its own.
    const char* argv[] = {
        "vantor", "-SkipSDK", "true", "--content=/opt/game", "lang=zh", "-windowed", "-port", "-7", "stray", "-SkipSDK",
        "false",  "--",       nullptr};
    Application::SetCommandLine(argv);
    const auto& a = Application::commandLineArgs();
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(Application::GetCommandLineArg("SkipSDK"), "false");  // the later one wins
    EXPECT_EQ(Application::GetCommandLineArg("content"), "/opt/game");
    EXPECT_EQ(Application::GetCommandLineArg("lang"), "zh");
    // Read with at(), which throws for an absent key, so this proves that a flag without a value
    // is stored with an empty one. A lookup by GetCommandLineArg without a default would not show
    // the difference as plainly.
    EXPECT_EQ(a.at("windowed"), "");
    EXPECT_EQ(a.at("port"), "");  // "-7" reads as a key, not a value
    EXPECT_EQ(a.count("7"), 1u);
    EXPECT_EQ(Application::GetCommandLineArg("missing", "dflt"), "dflt");
}

TEST_F(ApplicationTest, LogNotificationCarriesConsoleEntries) {
    struct Seen {
        std::string message, stack;
        LogType type;
    };
    std::vector<Seen> seen;
    // The callback receives string views, which own no text, so both are copied into strings
    // before they are kept. It captures the vector by reference and is therefore removed while the
    // vector still exists.
    int token = Application::AddLogMessageReceived([&](std::string_view m, std::string_view s, LogType t) {
        seen.push_back({std::string(m), std::string(s), t});
    });
    Console::SetEcho(false);
    Console::Warning("low memory");
    Console::Exception("boom", "at Update");
    Application::RemoveLogMessageReceived(token);
    // Logged after the removal, so a count of two below also proves that the token really ended
    // the subscription.
    Console::Error("unheard");
    Console::SetEcho(true);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "low memory");
    EXPECT_EQ(seen[0].type, LogType::Warning);
    EXPECT_EQ(seen[1].stack, "at Update");
    EXPECT_EQ(seen[1].type, LogType::Exception);
}

TEST_F(ApplicationTest, StoredValuesAndPlatformOverrides) {
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Application::isEditor());
    EXPECT_TRUE(Application::isPlaying());
    // Mobile and editor status follow from the platform set here; neither is stored by a separate
    // call in this test.
    Application::SetPlatform(RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    Application::SetPlatform(RuntimePlatform::WindowsEditor);
    EXPECT_TRUE(Application::isEditor());

    // The trailing slash is dropped, so callers can append "/name" without doubling it.
    Application::SetPersistentDataPath("/tmp/save/");
    EXPECT_EQ(Application::persistentDataPath(), "/tmp/save");
    EXPECT_EQ(Application::streamingAssetsPath(), Application::dataPath() + "/StreamingAssets");

    // Zero is accepted but reads back as -1, whereas a vSync count of 5 is refused with an
    // exception.
    Application::set_targetFrameRate(0);
    EXPECT_EQ(Application::targetFrameRate(), -1);
    EXPECT_THROW(Application::set_vSyncCount(5), ArgumentError);
    EXPECT_FALSE(Application::quitRequested());
    // Quit records the request and the exit code and then returns; the process keeps running,
    // which is why the test can go on.
    Application::Quit(3);
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 3);

    // Scripts reach the same values through the registry.
    const TypeInfo& t = Application::StaticType();
    t.SetProperty(nullptr, "targetFrameRate", Variant(30));
    EXPECT_EQ(Application::targetFrameRate(), 30);
    // An enum property turns into its enumerator's name as text, and the assignment below shows
    // that a plain number is accepted for one: 4 becomes High.
    EXPECT_EQ(t.GetProperty(nullptr, "platform").ToString(), "WindowsEditor");
    t.SetProperty(nullptr, "backgroundLoadingPriority", Variant(4));
    EXPECT_EQ(Application::backgroundLoadingPriority(), ThreadPriority::High);
}

TEST_F(ApplicationTest, ScreenSafeAreaFollowsTheScreen) {
    EXPECT_EQ(Screen::safeArea().width, 1280);
    Screen::SetResolution(2400, 1080);
    EXPECT_EQ(Screen::safeArea().width, 2400);  // unset: the whole screen
    // The rectangle spans x from -10 to 2290. Cut to the screen it starts at 0 and is 2290 wide,
    // so the left overhang is lost rather than shifted to the right.
    Screen::SetSafeArea(Rect(-10, 0, 2300, 1080));
    EXPECT_EQ(Screen::safeArea().x, 0);
    EXPECT_EQ(Screen::safeArea().width, 2290);
    Screen::SetResolution(2000, 1000);  // a set area is clipped to a smaller screen
    EXPECT_EQ(Screen::safeArea().width, 2000);
    EXPECT_EQ(Screen::safeArea().height, 1000);
    EXPECT_THROW(Screen::SetResolution(0, 10), ArgumentError);
    Screen::set_sleepTimeout(SleepTimeout::NeverSleep);
    EXPECT_EQ(Screen::StaticType().GetProperty(nullptr, "sleepTimeout").AsInt(), -1);

    SystemInfo::SetDeviceModel("Pixel 7");
    EXPECT_EQ(SystemInfo::StaticType().GetProperty(nullptr, "deviceModel").AsString(), "Pixel 7");
    EXPECT_FALSE(SystemInfo::operatingSystem().empty());
}

TEST(RuntimeTypes, AllRuntimeServicesAreFoundByName) {
    RegisterEngineTypes();
    // Registering a second time must be harmless, since more than one piece of start-up code may
    // ask for it.
    RegisterEngineTypes();
    for (const char* name :
         {"Time", "Application", "Screen", "SystemInfo", "PlayerPrefs", "Input", "AsyncOperation", "Touch",
          "RuntimePlatform", "ThreadPriority", "LogType", "ScreenOrientation", "TouchPhase", "KeyCode"})
        EXPECT_NE(TypeRegistry::Instance().Find(name), nullptr) << name;
    EXPECT_EQ(TypeRegistry::Instance().Find("Input")->kind, TypeKind::StaticLibrary);
}

}  // namespace

namespace {

TEST(ConsoleMarkup, RichTextBecomesTerminalColourOrIsStripped) {
    // Each row holds the input, the stripped text and the terminal text. A closing tag emits a
    // full reset and then reopens the styles still in force: after "</i>" inside "<b>" come reset
    // and bold again. The size tag has no terminal style, yet its close still emits a reset. The
    // last two digits of an eight-digit colour are dropped.
    struct Case {
        const char *in, *plain, *ansi;
    } cases[] = {
        {"<color=#FFFF00>[AssetVersion]</color> 1.0", "[AssetVersion] 1.0",
         "\x1b[38;2;255;255;0m[AssetVersion]\x1b[0m 1.0"},
        {"<b>bold <i>both</i></b>", "bold both", "\x1b[1mbold \x1b[3mboth\x1b[0m\x1b[1m\x1b[0m"},
        {"<color=red>x</color><size=20>big</size>", "xbig", "\x1b[38;2;255;0;0mx\x1b[0mbig\x1b[0m"},
        {"<color=#00FF0080>half</color>", "half", "\x1b[38;2;0;255;0mhalf\x1b[0m"},
        // Not markup: left as it is.
        {"a < b > c <Error> </b> <color=nope>x", "a < b > c <Error> </b> <color=nope>x",
         "a < b > c <Error> </b> <color=nope>x"},
        // An unclosed tag does not leave the terminal coloured.
        {"<b>open", "open", "\x1b[1mopen\x1b[0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Console::RenderMarkup(c.in, false), c.plain);
        EXPECT_EQ(Console::RenderMarkup(c.in, true), c.ansi);
    }
    // The echo is not a terminal here: the markup is stripped; listeners keep the raw text.
    std::vector<std::string> heard;
    int token = Console::AddListener([&](std::string_view m, std::string_view, LogType) { heard.emplace_back(m); });
    ::testing::internal::CaptureStderr();
    // Logged once between the start and end of the capture, so the echo and the listener can be
    // compared for the very same message.
    Console::Log("<color=#FFFF00>[AssetVersion]</color> 1.0");
    std::string echoed = ::testing::internal::GetCapturedStderr();
    Console::RemoveListener(token);
    EXPECT_EQ(echoed, "[AssetVersion] 1.0\n");
    EXPECT_EQ(heard, std::vector<std::string>{"<color=#FFFF00>[AssetVersion]</color> 1.0"});
}

TEST(ConsoleMarkup, EchoedLinesColourErrorsAndWarningsOnlyWhenAsked) {
    // A plain log line gets neither prefix nor colour of its own. For the other types the colour
    // wraps prefix and message together; in the warning row the reset from "</b>" is followed by
    // the line's own reset, hence two in a row.
    struct Case {
        LogType type;
        const char *msg, *plain, *colour;
    } cases[] = {
        {LogType::Log, "<b>x</b>", "x", "\x1b[1mx\x1b[0m"},
        {LogType::Warning, "<b>x</b>", "[Warning] x", "\x1b[33m[Warning] \x1b[1mx\x1b[0m\x1b[0m"},
        {LogType::Error, "x", "[Error] x", "\x1b[31m[Error] x\x1b[0m"},
        {LogType::Exception, "x", "[Exception] x", "\x1b[31m[Exception] x\x1b[0m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Console::EchoLine(c.type, c.msg, false), c.plain);
        EXPECT_EQ(Console::EchoLine(c.type, c.msg, true), c.colour);
    }
}

}  // namespace
