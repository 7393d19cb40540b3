#pragma once
// The booted client the frame benchmarks measure: the demo's game scene and base script from the
// source tree, the benchmark's own Main.lua and files, packed into a temporary content folder; the
// services installed as a client run has them, the scene loaded, a player, and 600 frames of
// start-up and warm-up on a manual clock stepping 1/60 s. One at a time (each owns the runtime).
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "assets/BundlePacker.h"
#include "engine/EngineTypes.h"
#include "engine/assets/ContentFolder.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "framework/FrameworkTypes.h"
#include "services/GameServices.h"

namespace vantor::benchsupport {

struct BootedClient {
    static constexpr double kStep = 1.0 / 60.0;

    struct Content {
        std::string mainLua;
        std::vector<std::pair<std::string, std::string>> files;  // path in the content folder, text
        std::vector<std::string> demoFiles;  // paths under content/demo, copied as they are
    };

    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<services::GameServices> runtime;
    std::unique_ptr<engine::Player> player;
    std::filesystem::path root;

    // The source tree: benchmarks run from the build tree, inside it.
    static std::filesystem::path SourceDir() {
        namespace fs = std::filesystem;
        for (fs::path p = fs::current_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
            if (fs::exists(p / "content/demo/scenes/Game.scene.json")) return p;
        return {};
    }

    // False when the source tree is not found. beforeFrames runs once the player exists.
    bool Boot(const std::string& name, const Content& content, const std::function<void()>& beforeFrames = {}) {
        namespace fs = std::filesystem;
        fs::path src = SourceDir();
        if (src.empty()) return false;
        root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::path dir = root / "content";
        Write(dir / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        fs::create_directories(dir / "scenes");
        fs::copy_file(src / "content/demo/scenes/Game.scene.json", dir / "scenes/Game.scene.json");
        fs::create_directories(dir / "Lua");
        fs::copy_file(src / "src/engine/script/lua/VantorBase.lua", dir / "Lua/VantorBase.lua");
        Write(dir / "Lua/Main.lua", content.mainLua);
        for (const auto& [path, text] : content.files) Write(dir / path, text);
        for (const std::string& path : content.demoFiles) {
            fs::create_directories((dir / path).parent_path());
            fs::copy_file(src / "content/demo" / path, dir / path);
        }
        assets::BundlePacker::Options o;
        o.contentDir = dir.string();
        o.outDir = (root / "streaming").string();
        assets::BundlePacker::Pack(o);

        engine::Console::SetEcho(false);
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        runtime = std::make_unique<services::GameServices>();
        engine::Time::SetClock(clock);  // the clock of the services' runtime
        runtime->Install();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::ContentFolder::Mount(dir.string());
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persistent").string());
        engine::Application::SetPlaying(true);
        engine::SceneManager::LoadScene("Game");
        player = std::make_unique<engine::Player>();
        if (beforeFrames) beforeFrames();
        for (int i = 0; i < 600; ++i) Frame();  // start-up, then ten seconds to reach steady state
        return true;
    }
    void Frame() {
        player->RunFrame();
        clock->Advance(kStep);
    }
    ~BootedClient() {
        if (player) player->Shutdown();
        player.reset();
        runtime.reset();
        if (!root.empty()) std::filesystem::remove_all(root);
    }

private:
    static void Write(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
};

}  // namespace vantor::benchsupport
