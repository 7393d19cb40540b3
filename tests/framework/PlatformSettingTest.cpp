/*
 * Tests how PlatformSetting turns its fields into application-wide state: log level, vsync, frame
 * rate, load cap, platform name and string arguments. The fields are filled in first, directly,
 * through the registry or from scene JSON; Initialize then applies them, and Update picks up later
 * changes to the debug level and load cap. Results are read back from the static Application and
 * Log classes, which keep their values between tests, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/assets/SceneFile.h"
#include "engine/scene/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "support/FakeServices.h"
#include "framework/boot/PlatformSetting.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Application;
using engine::Console;
using engine::RuntimePlatform;

class PlatformSettingTest : public ::testing::Test {
protected:
};

TEST_F(PlatformSettingTest, InitializeAppliesLevelsArgumentsAndName) {
    Application::SetPlatform(RuntimePlatform::Android);
    PlatformSetting s;
    s.debugLevel = Log::LogType::Warnning;
    s.argsKey = {"SkipSDK", "ChannelName"};
    // Keys and values are paired by index, so "ChannelName" gets "dev".
    s.argsVal = {"true", "dev"};
    Console::StartCapture();
    // Reading and writing before Initialize each log one message, hence the two captured entries.
    // After Initialize, a missing key gives an empty string and logs nothing.
    EXPECT_EQ(s.GetAppArg("SkipSDK"), "");  // not initialised yet
    s.SetAppArg("x", "1");
    auto logs = Console::StopCapture();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].message, "Please initialize, and then use the application arguments.");
    s.Initialize();
    EXPECT_EQ(Log::LogLevel(), Log::kWarnning);
    EXPECT_EQ(Application::vSyncCount(), 2);
    EXPECT_EQ(Application::backgroundLoadingPriority(), engine::ThreadPriority::High);
    EXPECT_EQ(s.PlatformName(), "android");
    EXPECT_EQ(s.GetAppArg("ChannelName"), "dev");
    Console::StartCapture();
    EXPECT_EQ(s.GetAppArg("missing"), "");
    EXPECT_TRUE(Console::StopCapture().empty());
    // SetAppArg replaces the value of an existing key and adds a key that is new.
    s.SetAppArg("ChannelName", "prod");
    s.SetAppArg("New", "v");
    EXPECT_EQ(s.GetAppArg("ChannelName"), "prod");
    EXPECT_EQ(s.GetAppArg("New"), "v");

    // A debug level change takes effect at the next update.
    s.debugLevel = Log::LogType(int(Log::LogType::Info) + 2);
    s.Update();
    EXPECT_EQ(Log::LogLevel(), 5);
}

TEST_F(PlatformSettingTest, AgentLendsOnlyItsName) {
    PlatformSetting defaults;
    auto entry = std::make_unique<PlatformSetting>();
    defaults.SetAgent(entry.get());
    defaults.Initialize();
    EXPECT_EQ(defaults.PlatformName(), "");  // only settings without an agent take the platform's name
    // The name is read from the agent at the time of the call: it is set here after Initialize and
    // still shows through.
    entry->platformName = "ios";
    EXPECT_EQ(defaults.PlatformName(), "ios");

    PlatformSetting bad;
    bad.argsKey = {"a", "b"};
    bad.argsVal = {"1"};
    // Two keys with one value cannot be paired. Below, the lengths match but the key repeats, and
    // the same object is refused again.
    EXPECT_THROW(bad.Initialize(), ArgumentError);
    bad.argsKey = {"a", "a"};
    bad.argsVal = {"1", "2"};
    EXPECT_THROW(bad.Initialize(), ArgumentError);
}

TEST_F(PlatformSettingTest, LoadCapAndFrameRate) {
    std::vector<int> caps;
    vantor::testing::FakeAppServices services;
    // Records each cap passed to the asset service, so the test sees the sequence of changes as
    // well as the final value.
    services.assets.setLoadConcurrency = [&](int c) { caps.push_back(c); };
    PlatformSetting s;
    s.Initialize();
    s.Update();
    s.loadConcurrency = 0;
    s.Update();
    // Loading starts uncapped, goes to the default of 25, and returns to INT_MAX once the field is
    // 0, so 0 means no limit.
    EXPECT_EQ(caps, (std::vector<int>{INT_MAX, 25, INT_MAX}));

    struct Case {
        int rate, target, vsync;
    } cases[] = {{45, 45, 0}, {30, 30, 2}, {120, 120, 1}, {60, 60, 1}, {20, 20, 3}, {15, 15, 4}, {-1, -1, 0}};
    for (auto& c : cases) {
        s.SetFrameRate(c.rate);
        EXPECT_EQ(Application::targetFrameRate(), c.target) << c.rate;
        EXPECT_EQ(Application::vSyncCount(), c.vsync) << c.rate;
    }
    // A new object is needed because the one above now stores -1. Its Initialize also brings the
    // shared vsync count back from 0 to 2.
    PlatformSetting fresh;
    fresh.Initialize();
    fresh.SetFrameRate(0);  // equals the stored 0: the vsync of Initialize stays
    EXPECT_EQ(Application::vSyncCount(), 2);
}

TEST_F(PlatformSettingTest, RegisteredFieldsConfigureIt) {
    const auto& t = PlatformSetting::StaticType();
    PlatformSetting s;
    // Properties are set by registered name and must be in place before Initialize, which builds
    // the arguments from the two lists.
    t.SetProperty(&s, "loadConcurrency", engine::Variant(8));
    t.SetProperty(&s, "argsKey", engine::Variant(engine::VariantList{engine::Variant("k")}));
    t.SetProperty(&s, "argsVal", engine::Variant(engine::VariantList{engine::Variant("v")}));
    s.Initialize();
    EXPECT_EQ(s.loadConcurrency, 8);
    EXPECT_EQ(s.GetAppArg("k"), "v");
}

// Content files author the debug level as a number (finer levels Info + n too) or by name, and the
// start-up participants as object mapper descriptions.
TEST_F(PlatformSettingTest, ContentFilesAuthorLevelAndParticipants) {
    // Wraps the given fields in a minimal scene with one object, so each case supplies only the
    // component's field JSON.
    auto read = [](const std::string& fields) {
        return engine::SceneFile::Parse(R"({"format": "vantor-scene", "version": 1, "objects": [{"name": "App",
          "components": [{"type": "PlatformSetting", "fields": )" +
                                            fields + "}]}]}",
                                        "settings.scene.json");
    };
    struct Case {
        const char* fields;
        int level;
    };
    // Names must match the enum's own spelling, so "Warnning" gives 2. With no field at all, the
    // default level of 1 applies.
    for (const Case& c : {Case{R"({"debugLevel": 3})", 3}, Case{R"({"debugLevel": 5})", 5},
                          Case{R"({"debugLevel": "Warnning"})", 2}, Case{R"({})", 1}}) {
        auto content = read(c.fields);
        auto* s = content.roots[0]->GetComponent<PlatformSetting>();
        ASSERT_TRUE(s) << c.fields;
        s->Initialize();
        EXPECT_EQ(Log::LogLevel(), c.level) << c.fields;
    }
    auto content = read(R"({"appSetupList": [{"className": "SdkSetup"}, null]})");
    auto* s = content.roots[0]->GetComponent<PlatformSetting>();
    // The null entry keeps its place in the authored list, which is why the size is 2.
    ASSERT_EQ(s->appSetupList.size(), 2u);
    EXPECT_EQ(s->appSetupList[0]->ClassName(), "SdkSetup");
    s->Initialize();
    EXPECT_TRUE(s->AppSetupList().empty());  // descriptions never map to an instance here
    // An unknown level name fails while the file is being parsed, before any component could be
    // initialised.
    EXPECT_THROW(read(R"({"debugLevel": "Verbose"})"), FormatError);
}
