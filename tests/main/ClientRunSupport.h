#pragma once
// Shared by the client-command tests: content files, a full reset of what a client run touches,
// and one packed run on the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/loop/GameApp.h"
#include "app/loop/GameLoop.h"
#include "app/input/InputHandler.h"
#include "app/host/LuaHelper.h"
#include "assets/AssetManager.h"
#include "assets/BundlePacker.h"
#include "assets/CameraManager.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/assets/Resources.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/script/LuaFileUtils.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"
#include "framework/timing/TimerManager.h"
#include "main/PlayerCommand.h"
#include "net/NetManager.h"
#include "render/PostProcessCore.h"
#include "render/RenderHooks.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "render/RenderPipelineCore.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"
#include "services/LuaTimer.h"
#include "world/WorldServices.h"

namespace clientrun {

using namespace vantor;
namespace fs = std::filesystem;

// The scene object every client-command scene starts with: the launcher with the demo's platform
// settings and the entry point, and the UI root.
inline constexpr const char* kAppNode = R"(
    {"id": 1, "name": "App", "components": [
      {"type": "Launcher", "fields": {"renderPipelineMode": 1, "defaultSetting": {"ref": 10}, "platformList": [13], "settingList": [{"ref": 11}]}},
      {"id": 10, "type": "PlatformSetting", "fields": {"debugLevel": 3, "argsKey": ["ChannelName"], "argsVal": ["demo"]}},
      {"id": 11, "type": "PlatformSetting", "fields": {"platformName": "linux-demo"}},
      {"type": "AppEntryDefine"}],
     "children": [{"id": 2, "name": "UIRoot"}]},
)";

inline void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Everything a client run touches, put back (also before the run: a test before this one may
// have left some of it).
inline void ResetClientState() {
    render::RenderPipelineCore::ResetForTests();
    render::PostProcessCore::ResetForTests();
    render::RenderHooks::ResetForTests();
    render::Shaders::ResetForTests();
    render::RenderInstancingCore::ResetForTests();
    render::RenderInstancing::ResetForTests();
    engine::Shader::ResetForTests();
    GameWorld::WorldServices::ResetForTests();
    app::LuaHelper::ResetForTests();
    engine::RoutineScheduler::Main().StopEverything();
    engine::SceneManager::ResetForTests();
    engine::Resources::ResetForTests();
    engine::RenderPipelineManager::ResetForTests();
    engine::RenderDevice::ResetForTests();
    CoreFoundation::Launcher::ResetForTests();
    CoreFoundation::App::ResetForTests();
    net::NetManager::ResetForTests();
    CoreFoundation::TimerManager::ResetForTests();
    services::LuaTimer::ResetForTests();
    app::GameLoop::ResetForTests();
    app::GameApp::ResetForTests();
    app::InputHandler::ResetForTests();
    assets::SimpleBundleLoader::ResetForTests();
    assets::AssetManager::ResetForTests();
    engine::LuaFileUtils::Instance().ResetForTests();
    engine::Application::ResetForTests();
    engine::Time::UseManualClock();
}

// Packs `content` and runs the client on it for `frames` frames; answers the exit code and the
// console lines.
struct RunResult {
    int code = 0;
    std::vector<engine::Console::Entry> log;
    std::string err;
    int Count(const std::string& m) const {
        int n = 0;
        for (auto& e : log) n += e.message.find(m) != std::string::npos;
        return n;
    }
};

// Packs root/content (with the built-in pipeline asset; the base script is the client's own) into
// root/streaming.
inline void PackContent(const fs::path& root) {
    fs::path content = root / "content";
    fs::create_directories(content / "Resources/Shaders/Core");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders/Core/RenderPipelineCore.asset",
                  content / "Resources/Shaders/Core/RenderPipelineCore.asset", fs::copy_options::overwrite_existing);
    assets::BundlePacker::Options po;
    po.contentDir = content.string();
    po.outDir = (root / "streaming").string();
    po.version = "1.0.0.0";
    EXPECT_TRUE(assets::BundlePacker::Pack(po).skipped.empty());
}

// Runs the client on root/content with root/streaming as packed, for `frames` frames.
inline RunResult RunClient(const fs::path& root, int frames) {
    fs::path content = root / "content";

    auto clock = std::make_shared<engine::ManualClock>();
    cli::PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    pacing.waitUntil = [&](double t) {
        if (t > clock->Now()) clock->Set(t);
    };
    engine::Console::SetEcho(false);
    engine::Console::StartCapture();
    std::ostringstream out, err;
    std::vector<std::string> args = {"run",
                                     "--content",
                                     content.string(),
                                     "--streaming",
                                     (root / "streaming").string(),
                                     "--persistent",
                                     (root / "persistent").string(),
                                     "--frames",
                                     std::to_string(frames)};
    RunResult r;
    r.code = cli::PlayerCommand::Main(args, out, err, &pacing);
    r.log = engine::Console::StopCapture();
    engine::Console::SetEcho(true);
    r.err = err.str();
    return r;
}

inline RunResult RunPacked(const fs::path& root, int frames) {
    PackContent(root);
    return RunClient(root, frames);
}

}  // namespace clientrun
