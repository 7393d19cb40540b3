#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/loop/GameApp.h"
#include "app/loop/GameLoop.h"
#include "app/messages/GlobalMessage.h"
#include "app/input/InputHandler.h"
#include "app/input/MouseClickEffect.h"
#include "framework/input/InputManager.h"
#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "app/scripts/LuaUtility.h"
#include "assets/AssetManager.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/script/LuaFileUtils.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "framework/timing/TimerManager.h"
#include "net/NetManager.h"
#include "net/NetParser.h"
#include "services/GameServices.h"
#include "services/LuaTimer.h"
#include "services/ScriptModules.h"

namespace servicestest {

namespace fs = std::filesystem;
using namespace vantor;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A manual clock, a temporary folder, console capture, and every process-wide piece the game
// application touches put back afterwards.
class ServicesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor_services_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        engine::Console::SetEcho(false);
        engine::Console::StartCapture();
        runtime = std::make_unique<services::GameServices>();
        // The clock of the services' runtime (its Time hides the test's).
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        runtime->Install();
        // The clock of the run's own runtime (the test's is hidden while the run's is alive).
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
    }
    void TearDown() override {
        app::Lua::FileReader = nullptr;
        app::Lua::Shutdown();
        engine::RoutineScheduler::Main().StopEverything();
        runtime.reset();
        engine::Console::StopCapture();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
        fs::remove_all(root);
    }

    // The captured console lines that contain `text`.
    size_t Logged(const std::string& text) const {
        size_t n = 0;
        for (auto& e : engine::Console::Captured())
            if (e.message.find(text) != std::string::npos) ++n;
        return n;
    }

    // The demo's content with `mainScript` as its Main.lua, packed into root/streaming as the
    // built-in bundles, mounted, and its game scene loaded: a Player's first frames boot it.
    void MountDemoWithMain(const std::string& mainScript) {
        const fs::path content = root / "content";
        fs::copy(fs::path(VANTOR_SOURCE_DIR) / "content/demo", content, fs::copy_options::recursive);
        fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua",
                      content / "Lua/VantorBase.lua");
        WriteFile(content / "Lua/Main.lua", mainScript);
        assets::BundlePacker::Options o;
        o.contentDir = content.string();
        o.outDir = (root / "streaming").string();
        o.version = "1.0.0.0";
        assets::BundlePacker::Pack(o);
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::ContentFolder::Mount(content.string());
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persistent").string());
        engine::Application::SetPlaying(true);
        engine::SceneManager::LoadScene("Game");
    }

    // The interpreter as the game application sets it up, without the rest of start-up.
    void StartScriptHost() {
        std::string base = ReadFile(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua");
        app::Lua::Prepare();
        services::ScriptModules::Register();
        app::LuaBinder::Bind();
        services::LuaTimer::Init(*app::Lua::lua());
        app::LuaUtility::Init(*app::Lua::lua());
        app::Lua::FileReader = [base](const std::string& n) -> std::optional<std::string> {
            if (n == "VantorBase.lua") return base;
            return std::nullopt;
        };
        app::Lua::Initialize();
    }
    // Runs a chunk and returns the global `r` as text ("nil" when unset).
    std::string Eval(const std::string& code) {
        app::Lua::Execute("r = nil " + code + " r = tostring(r)");
        return app::Lua::lua()->GetTable("_G")->RawGet("r").AsString();
    }
    void Tick(double seconds) {
        clock->Advance(seconds);
        CoreFoundation::TimerManager::Update();
        CoreFoundation::TimerManager::Execute();
    }

    fs::path root;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<services::GameServices> runtime;
};

}  // namespace servicestest
