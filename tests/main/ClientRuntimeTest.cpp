// The shipped client end to end: `PlayerCommand::Main` on content packed into bundles, with the
// services the client installs itself. The scripts reach the asset and scene managers through a
// small probe library (the script services' own libraries come later).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/loop/GameAppServices.h"
#include "app/host/Lua.h"
#include "assets/AssetHandle.h"
#include "assets/AssetManager.h"
#include "assets/BundlePacker.h"
#include "assets/CameraManager.h"
#include "assets/SceneManager.h"
#include "engine/EngineStates.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/script/LuaApi.h"
#include "framework/helpers/UObjectHelper.h"
#include "main/PlayerCommand.h"
#include "services/GameServices.h"

using namespace vantor;
using vantor::cli::PlayerCommand;
namespace fs = std::filesystem;

namespace {

// The probe's requests, alive for one run.
struct Probe {
    // Static because Lua calls plain C functions that carry no object. Holding the handles here
    // lets later timer ticks ask about a request made earlier; TearDown drops them.
    static inline assets::AssetHandle::Ptr asset;
    static inline CoreFoundation::YieldHandle::Ptr scene;

    // Starts the load and returns no Lua values; a second call replaces the handle that AssetText
    // looks at. An argument that is not a string raises a Lua error.
    static int LoadAsync(lua_State* L) {
        asset = assets::AssetManager::LoadAsync<engine::TextAsset>(luaL_checkstring(L, 1));
        return 0;
    }
    // "" while loading, then the text asset's text ("<none>" when it did not load).
    static int AssetText(lua_State* L) {
        std::string t;
        if (asset && asset->IsCompleted()) {
            auto* text = dynamic_cast<engine::TextAsset*>(asset->Asset());
            t = text ? text->text() : "<none>";
        }
        lua_pushstring(L, t.c_str());
        return 1;
    }
    static int LoadScene(lua_State* L) {
        scene = assets::SceneManager::LoadAsync(luaL_checkstring(L, 1));
        return 0;
    }
    // "" while loading, then what the managers see of the loaded scene.
    static int SceneState(lua_State* L) {
        std::string t;
        if (scene && scene->IsCompleted()) {
            assets::Scene* s = assets::SceneManager::CurrentScene();
            // Missing pieces print as "-" so that the line always has the same shape, for example
            // "current Level, root LevelRoot, main camera Camera, scenes 2".
            std::ostringstream o;
            o << "current " << (s ? s->Name() : "-") << ", root "
              << (s && s->Root() ? s->Root()->gameObject()->name() : "-") << ", main camera "
              << (assets::CameraManager::Main() ? assets::CameraManager::Main()->gameObject()->name() : "-")
              << ", scenes " << engine::SceneManager::sceneCount();
            t = o.str();
        }
        lua_pushstring(L, t.c_str());
        return 1;
    }
    // The root nodes of the "Persist" scene, comma separated.
    static int PersistRoots(lua_State* L) {
        std::string t;
        assets::Scene* p = assets::SceneManager::PersistScene();
        // Without a persistent scene the result is an empty string rather than an error.
        if (p && p->scene())
            for (engine::GameObject* go : p->scene()->roots()) t += (t.empty() ? "" : ",") + go->name();
        lua_pushstring(L, t.c_str());
        return 1;
    }
    // A new node (made in the active scene) handed to UObjectHelper::Persist.
    static int PersistNew(lua_State* L) {
        // The script calls this once the level is loaded and then lists the persistent roots, so
        // "Keeper" appearing there shows that the node was moved out of the scene it was made in.
        CoreFoundation::UObjectHelper::Persist(engine::GameObject::Create(luaL_checkstring(L, 1)));
        return 0;
    }
    static int SetPref(lua_State* L) {
        engine::PlayerPrefs::SetString(luaL_checkstring(L, 1), luaL_checkstring(L, 2));
        return 0;
    }
};

// The client's script modules, with the probe library opened beside the timer module.
class ProbeModules final : public app::IScriptModules {
public:
    // Wraps the installed modules without owning them: each call is forwarded, and the wrapped
    // object must outlive this one.
    explicit ProbeModules(app::IScriptModules* real) : real_(real) {}
    void RegisterTypes() override { real_->RegisterTypes(); }
    void OpenNetModules(app::QVLuaState& s) override { real_->OpenNetModules(s); }
    // The real timer module opens first, then the global "Probe" table is added to the same Lua
    // state. Main.lua calls Probe at its top level, so this has to happen before that script runs.
    void OpenTimerModule(app::QVLuaState& s) override {
        real_->OpenTimerModule(s);
        lua_State* L = app::Lua::lua()->L();
        const luaL_Reg fns[] = {{"LoadAsync", &Probe::LoadAsync},       {"AssetText", &Probe::AssetText},
                                {"LoadScene", &Probe::LoadScene},       {"SceneState", &Probe::SceneState},
                                {"PersistRoots", &Probe::PersistRoots}, {"SetPref", &Probe::SetPref},
                                {"PersistNew", &Probe::PersistNew}};
        lua_newtable(L);
        for (const luaL_Reg& f : fns) {
            // The pushed function sits on top with the table at -2; setfield pops the function,
            // and the final setglobal pops the table, leaving the stack as it was.
            lua_pushcfunction(L, f.func);
            lua_setfield(L, -2, f.name);
        }
        lua_setglobal(L, "Probe");
    }
    void CloseTimerModule() override { real_->CloseTimerModule(); }

private:
    app::IScriptModules* real_;
};

// Both loads start at once and a repeating timer polls them. When both answers are non-empty the
// script logs what it sees and quits with 0; on the 101st unsuccessful try it logs how far each
// got and quits with 3, which the test sees as the exit code. The callback is set before the timer
// is added, so no tick goes without it.
const char* const kRuntimeMain = R"(
Probe.LoadAsync("Config/game.txt")
Probe.LoadScene("Level")
Probe.SetPref("ClientRuntimeTest", "written by the script")
local tries = 0
TimerProxy.SetLuaFuncOnTimer(function(id)
    tries = tries + 1
    local text, scene = Probe.AssetText(), Probe.SceneState()
    if text ~= "" and scene ~= "" then
        Debug.Log("probe: asset " .. text)
        Debug.Log("probe: " .. scene)
        Probe.PersistNew("Keeper")
        Debug.Log("probe: persist " .. Probe.PersistRoots())
        Application.Quit(0)
    elseif tries > 100 then
        Debug.LogError("probe: still waiting: asset '" .. text .. "', scene '" .. scene .. "'")
        Application.Quit(3)
    end
end)
TimerProxy.AddTimer(50, true)
)";

// Gives each test its own directory, console capture and manual clock. A test calls MakeContent,
// may set pacing.services to alter the services before start-up, then calls Run and reads the
// captured lines through Logged or Lines.
class ClientRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel processes and the tests of this fixture
        // apart.
        root = fs::temp_directory_path() / ("vantor_client_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        engine::Console::SetEcho(false);
        engine::Console::StartCapture();
        clock = std::make_shared<engine::ManualClock>();
        pacing.clock = clock;
        // Waiting just moves the clock to the wanted time, so frames pass without real delay. A
        // time already past is ignored, so the clock never runs backwards.
        pacing.waitUntil = [this](double t) {
            if (t > clock->Now()) clock->Set(t);
        };
    }
    void TearDown() override {
        // The handles are static and would otherwise live on into the next test.
        Probe::asset.reset();
        Probe::scene.reset();
        engine::Console::StopCapture();
        engine::Console::SetEcho(true);
        engine::RoutineScheduler::Main().StopEverything();
        engine::Time::UseManualClock();
        fs::remove_all(root);
    }
    void RuntimeWrite(const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        // Binary mode keeps line ends as written; the test later compares the asset's text
        // including its "\n".
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    // The demo's game scene as the boot scene, a level with a scene root and a camera, an asset
    // and the probe script, packed by the packer vantor-pack runs.
    void MakeContent() {
        const fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
        RuntimeWrite("content/settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        // copy_file does not create directories, and the settings file written above only made
        // "content" itself.
        fs::create_directories(root / "content/scenes");
        fs::copy_file(demo / "scenes/Game.scene.json", root / "content/scenes/Game.scene.json");
        // This CameraManager does not set "mainCamera", so the boot scene's camera should stay the
        // main one after the level loads.
        RuntimeWrite("content/scenes/Level.scene.json",
                     R"({"format":"vantor-scene","version":1,"name":"Level","objects":[)"
                     R"({"id":1,"name":"LevelRoot","components":[{"type":"SceneRoot"}],"children":[)"
                     R"({"id":2,"name":"LevelCamera","components":[{"type":"Camera"},{"type":"CameraManager"}]}]}]})");
        RuntimeWrite("content/Assets/Config/game.txt", "difficulty=hard\n");
        RuntimeWrite("content/Lua/Main.lua", kRuntimeMain);
        // Relies on the line before it having created content/Lua.
        fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua",
                      root / "content/Lua/VantorBase.lua");
        assets::BundlePacker::Options o;
        o.contentDir = (root / "content").string();
        o.outDir = (root / "streaming").string();
        // Comes back in the first test as the "AssetBaseVersion" pref.
        o.version = "1.2.0.0";
        assets::BundlePacker::Pack(o);
    }
    int Run(int frames) {
        // Cleared so that a test with several runs sees only the latest output.
        out.str("");
        err.str("");
        std::vector<std::string> args{"run",
                                      "--content",
                                      (root / "content").string(),
                                      "--streaming",
                                      (root / "streaming").string(),
                                      "--persistent",
                                      (root / "persist").string(),
                                      "--frames",
                                      std::to_string(frames)};
        return PlayerCommand::Main(args, out, err, &pacing);
    }
    // Compares the whole message, so a line that logs file text must be given with its trailing
    // newline.
    bool Logged(const std::string& line) const {
        for (auto& e : engine::Console::Captured())
            if (e.message == line) return true;
        return false;
    }
    // All captured lines as one text, streamed into failure messages to show what the client did.
    std::string Lines() const {
        std::string all;
        for (auto& e : engine::Console::Captured()) all += e.message + "\n";
        return all;
    }

    fs::path root;
    std::shared_ptr<engine::ManualClock> clock;
    PlayerCommand::Pacing pacing;
    std::ostringstream out, err;
};

}  // namespace

TEST_F(ClientRuntimeTest, ScriptsLoadAssetsAndScenesFromBundlesAndPrefsOutliveTheRun) {
    MakeContent();
    // Declared outside the hook because the client uses the wrapper for the whole run, long after
    // the hook has returned.
    std::unique_ptr<ProbeModules> probe;
    pacing.services = [&](services::GameServices& s) {
        // The wrapper must take the installed modules before the pointer is replaced; the other
        // way round it would forward to itself.
        probe = std::make_unique<ProbeModules>(s.game.scriptModules);
        s.game.scriptModules = probe.get();
    };
    // The later checks mean nothing if the run failed, hence ASSERT. The 300 frames are a ceiling,
    // as the script quits by itself when both loads are in.
    ASSERT_EQ(Run(300), 0) << err.str() << Lines();
    EXPECT_TRUE(Logged("probe: asset difficulty=hard\n")) << Lines();
    // The level came in additively beside "Persist"; its camera manager is not the main one.
    EXPECT_TRUE(Logged("probe: current Level, root LevelRoot, main camera Camera, scenes 2")) << Lines();
    // The effect root "Effects" is made persistent at start-up.
    EXPECT_TRUE(Logged("probe: persist App,Camera,Effects,Keeper")) << Lines();
    // The HUD step and the registry's head panels are real: neither stands in as a null service.
    size_t uiNotes = 0;
    // rfind with position 0 matches only at the start of the message, and each match adds 1 to the
    // count.
    for (auto& e : engine::Console::Captured())
        uiNotes += e.message.rfind("[Services] UI camera is not built yet: HudUpdate", 0) == 0 ||
                   e.message.rfind("[Services] head panels is not built yet", 0) == 0;
    EXPECT_EQ(uiNotes, 0u);

    // Saved at exit: the script's pref and the client's own record of the built-in version.
    engine::Runtime restarted({engine::EngineStates()});
    // The same directory the run was given as --persistent. It is set before the first read, so
    // the prefs come from what the run saved.
    engine::Application::SetPersistentDataPath((root / "persist").string());
    EXPECT_EQ(engine::PlayerPrefs::GetString("ClientRuntimeTest"), "written by the script");
    EXPECT_EQ(engine::PlayerPrefs::GetString("AssetBaseVersion"), "1.2.0.0");
}

TEST_F(ClientRuntimeTest, AClientWithoutARequiredServiceRefusesToStartNamingIt) {
    // Each name is the exact text expected between the quotes of the error message, and each drop
    // clears one service pointer.
    struct Case {
        const char* name;
        std::function<void(services::GameServices&)> drop;
    } cases[] = {
        {"asset manager", [](services::GameServices& s) { s.app.assets = nullptr; }},
        {"scene manager", [](services::GameServices& s) { s.app.scenes = nullptr; }},
        {"network manager", [](services::GameServices& s) { s.game.net = nullptr; }},
        {"UI", [](services::GameServices& s) { s.game.ui = nullptr; }},
    };
    MakeContent();
    for (const Case& c : cases) {
        // Assigning replaces the previous case's hook, so only one service is taken away per run.
        // The content is packed once and shared by the four runs.
        pacing.services = c.drop;
        EXPECT_EQ(Run(5), PlayerCommand::kExitFailure) << c.name;
        // Compared as a whole: one line naming this service and nothing else, with standard output
        // left empty.
        EXPECT_EQ(err.str(),
                  std::string("vantor: cannot start: the required service \"") + c.name + "\" is not installed\n");
        EXPECT_EQ(out.str(), "");
    }
}
