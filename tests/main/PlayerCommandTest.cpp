/*
 * Runs the player command in-process: each case hands PlayerCommand::Main a list of arguments,
 * then checks its exit code, the two string streams and the captured console log. The fixture
 * supplies a manual clock that jumps to every deadline, so a run of many frames takes no real
 * waiting. Console, Time and the routine scheduler are shared by the whole process, which is why
 * set-up and tear-down have to bracket each run whose log is read. The last case skips the command
 * and checks what installing the game services does when a packed shader bundle is opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "assets/BundlePacker.h"
#include "assets/ShaderCache.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "main/PlayerCommand.h"
#include "render/Shaders.h"
#include "services/GameServices.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::cli::PlayerCommand;
namespace fs = std::filesystem;

namespace {

class PlayerCommandTest : public ::testing::Test {
protected:
    // Capture has to be on before the command runs, because the tests read the log only after Main
    // has returned. The clock is made anew, so a second set-up starts from fresh time.
    void SetUp() override {
        Console::SetEcho(false);
        Console::StartCapture();
        clock = std::make_shared<ManualClock>();
        pacing.clock = clock;
        // Stands in for sleeping: a deadline ahead of the clock becomes the current time at once.
        // A deadline already passed leaves the clock alone, so time can't run backwards. The
        // lambda holds `this`, so it must not be called after the fixture is gone.
        pacing.waitUntil = [this](double t) {
            if (t > clock->Now()) clock->Set(t);
        };
    }
    void TearDown() override {
        Console::StopCapture();
        Console::SetEcho(true);
        // The scheduler outlives the run, so routines still held there would carry over into the
        // next test.
        RoutineScheduler::Main().StopEverything();
        Time::UseManualClock();
    }
    // Both streams are emptied first, so a check sees the text of the latest run only. Read what
    // you need from out and err before calling Run again.
    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return PlayerCommand::Main(args, out, err, &pacing);
    }
    std::string Demo() const { return std::string(VANTOR_SOURCE_DIR) + "/content/demo"; }

    std::shared_ptr<ManualClock> clock;
    PlayerCommand::Pacing pacing;
    std::ostringstream out, err;
};

}  // namespace

TEST_F(PlayerCommandTest, HelpVersionAndBadArguments) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("vantor run [--content DIR]"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(out.str().rfind("vantor ", 0), 0u);
    // One entry for each way to get the usage wrong: no command, an unknown one, a missing value,
    // a value that isn't a number or is out of range, two limits at once, an argument without '=',
    // and an unknown option. "nan" has its own entry because standard number parsing accepts it.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"fly"},
        {"run", "--frames"},
        {"run", "--frames", "ten"},
        {"run", "--frames", "-1"},
        {"run", "--fps", "0"},
        {"run", "--seconds", "nan"},
        {"run", "--frames", "3", "--seconds", "1"},
        {"run", "--arg", "novalue"},
        {"run", "--bogus"},
    };
    for (auto& args : bad) EXPECT_EQ(Run(args), 2) << ::testing::PrintToString(args);
    // Run clears err each time, so this sees the text of the last entry alone. Keep the --bogus
    // entry at the end of the table.
    EXPECT_NE(err.str().find("unknown option '--bogus'"), std::string::npos);
}

TEST_F(PlayerCommandTest, RunsTheDemoForFramesOrSeconds) {
    // The arguments are the run's (its runtime goes when it returns): read them between frames.
    std::string server, lang;
    // The init capture copies the old wait function before the assignment replaces it. Calling
    // pacing.waitUntil from inside the lambda instead would recurse without end.
    pacing.waitUntil = [this, &server, &lang, wait = pacing.waitUntil](double t) {
        server = Application::GetCommandLineArg("server");
        lang = Application::GetCommandLineArg("lang");
        wait(t);
    };
    ASSERT_EQ(Run({"run", "--content", Demo(), "--frames", "12", "--arg", "server=local", "--arg", "lang=en"}), 0)
        << err.str();
    // 12 frames in 0.40 s is 30 frames a second, the rate this run gets with no --fps given.
    EXPECT_EQ(out.str(), "vantor: ran 12 frames in 0.40 s, scene Main\n");
    EXPECT_EQ(server, "local");
    EXPECT_EQ(lang, "en");
    auto log = Console::Captured();
    // Compares whole messages, so a line that merely contains the text doesn't count.
    auto has = [&](const std::string& m) {
        for (auto& e : log)
            if (e.message == m) return true;
        return false;
    };
    EXPECT_TRUE(has("[Satellite] Awake"));
    // The log is read after Main has returned, so this shows that the scene's objects were
    // destroyed before the command finished.
    EXPECT_TRUE(has("[Camera] OnDestroy"));
    EXPECT_FALSE(has("[Dormant (never active)] Awake"));

    // Starts the second run with a new capture and clock. SetUp also replaces the wrapped wait
    // function, which refers to this test's local strings. The framework calls TearDown once more
    // at the end.
    TearDown();
    SetUp();
    ASSERT_EQ(Run({"run", "--content", Demo(), "--seconds", "2", "--fps", "20"}), 0) << err.str();
    // 2 s at 20 frames a second makes 40 frames.
    EXPECT_EQ(out.str(), "vantor: ran 40 frames in 2.00 s, scene Main\n");
    bool pulsed = false;
    for (auto& e : Console::Captured()) pulsed |= e.message == "[World] pulse 1";
    EXPECT_TRUE(pulsed);
}

TEST_F(PlayerCommandTest, UnreadableContentExitsWithTwo) {
    EXPECT_EQ(Run({"run", "--content", "/no/such/folder", "--frames", "1"}), 2);
    EXPECT_NE(err.str().find("does not exist"), std::string::npos);
    EXPECT_EQ(Run({"run", "--content", Demo(), "--scene", "Nope", "--frames", "1"}), 2);
    EXPECT_NE(err.str().find("scene 'Nope'"), std::string::npos);

    // The process id keeps test processes running side by side out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("vantor-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << "{\"format\": \"vantor-settings\", \"startScene\": \"Main\"}";
    std::ofstream(dir / "scenes" / "Main.scene.json")
        << "{\"format\": \"vantor-scene\", \"version\": 1,\n\"objects\": [\n  {\"name\": \"x\", \"components\": "
           "[{\"type\": \"Nothing\"}]}]}";
    EXPECT_EQ(Run({"run", "--content", dir.string(), "--frames", "1"}), 2);
    EXPECT_NE(err.str().find("Main.scene.json:3: unknown component type \"Nothing\""), std::string::npos) << err.str();
    std::ofstream(dir / "settings.json") << "{\"format\": \"vantor-settings\",\n \"layers\": []}";
    EXPECT_EQ(Run({"run", "--content", dir.string(), "--frames", "1"}), 2);
    EXPECT_NE(err.str().find("settings.json:2:"), std::string::npos) << err.str();
    fs::remove_all(dir);
}

// The client's start-up wires the shader cache: with its services installed, opening a packed
// "engine_shaders" bundle installs its loader into the rendering subsystem's Shaders and warms its
// collections.
TEST_F(PlayerCommandTest, TheClientWiresTheShaderCacheForTheShaderBundle) {
    services::GameServices client;
    client.Install();
    // A null cast result means the cache in use is something other than the do-nothing one.
    EXPECT_EQ(dynamic_cast<assets::NullShaderCache*>(&assets::ShaderCache::Get()), nullptr);

    fs::path root = fs::temp_directory_path() / ("vantor-cli-shaders-" + std::to_string(::getpid()));
    // Clears leftovers of an earlier process with the same id, so that only the files written here
    // get packed.
    fs::remove_all(root);
    fs::create_directories(root / "content/Assets/engine_shaders");
    std::ofstream(root / "content/Assets/engine_shaders/lit.shader") << "shader Game/Lit\npass Forward\n";
    std::ofstream(root / "content/Assets/engine_shaders/all.shadervariants") << "collection All\nshader Game/Lit\n";
    assets::BundlePacker::Options o;
    o.contentDir = (root / "content").string();
    o.outDir = (root / "streaming").string();
    assets::BundlePacker::Pack(o);
    // The loader is given only a bundle name, so the streaming path must point at the packer's
    // output before the load below.
    Application::SetStreamingAssetsPath((root / "streaming").string());
    Application::SetPersistentDataPath((root / "persist").string());
    engine::AssetBundle* b = assets::SimpleBundleLoader::Instance().LoadBundleByName("res/engine_shaders.vantor3d");
    ASSERT_NE(b, nullptr);
    // The test never loads the shader from the bundle itself; finding it by name shows that the
    // bundle's loader is reachable through Shaders.
    engine::Shader* lit = render::Shaders::Find("Game/Lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(render::Shaders::Cached("Game/Lit"), lit);
    // The type filter leaves out the shader packed beside the collection, so one asset is expected
    // and the static cast below holds.
    auto collections = b->LoadAllAssets(&engine::ShaderVariantCollection::StaticType());
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_TRUE(static_cast<engine::ShaderVariantCollection*>(collections[0])->isWarmedUp());

    // Bundles are unloaded while their files still exist, and b, lit and the collections are not
    // used after this.
    engine::AssetBundle::UnloadAllAssetBundles(true);
    fs::remove_all(root);
}
