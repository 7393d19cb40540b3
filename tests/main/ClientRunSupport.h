#pragma once
// Shared by the client-command tests: content files and one packed run on the manual clock. Each
// run makes and drops its own runtime (PlayerCommand::Main), inside the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/BundlePacker.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "main/PlayerCommand.h"
#include "net/NetManager.h"
#include "render/PostProcessCore.h"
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

// Packs root/content (with the built-in pipeline asset and, unless told not to, the demo's audio
// root and mixer, which the start-up loads; the base script is the client's own) into
// root/streaming.
inline void PackContent(const fs::path& root, bool audioRoot = true) {
    fs::path content = root / "content";
    fs::create_directories(content / "Resources/Shaders/Core");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders/Core/RenderPipelineCore.asset",
                  content / "Resources/Shaders/Core/RenderPipelineCore.asset", fs::copy_options::overwrite_existing);
    if (audioRoot) {
        fs::create_directories(content / "Assets/Music/AudioSource");
        for (const char* f : {"M_A_Game_AudioSource.prefab", "M_A_AudioMixer.mixer"})
            fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Assets/Music/AudioSource" / f,
                          content / "Assets/Music/AudioSource" / f, fs::copy_options::overwrite_existing);
    }
    assets::BundlePacker::Options po;
    po.contentDir = content.string();
    po.outDir = (root / "streaming").string();
    po.version = "1.0.0.0";
    EXPECT_TRUE(assets::BundlePacker::Pack(po).skipped.empty());
}

// Runs the client on root/content with root/streaming as packed, for `frames` frames.
// `afterFrame` runs after every frame inside the run's runtime: engine state (the frame trace,
// shader globals) is the run's and goes when it returns, so tests read it there.
// `args` are further command-line words (such as "--arg", "KEY=VALUE").
inline RunResult RunClient(const fs::path& root, int frames, const std::function<void()>& afterFrame = {},
                           const std::vector<std::string>& args = {}) {
    fs::path content = root / "content";

    auto clock = std::make_shared<engine::ManualClock>();
    cli::PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    pacing.waitUntil = [&](double t) {
        if (afterFrame) afterFrame();
        if (t > clock->Now()) clock->Set(t);
    };
    engine::Console::SetEcho(false);
    engine::Console::StartCapture();
    std::ostringstream out, err;
    std::vector<std::string> words = {"run",
                                      "--content",
                                      content.string(),
                                      "--streaming",
                                      (root / "streaming").string(),
                                      "--persistent",
                                      (root / "persistent").string(),
                                      "--frames",
                                      std::to_string(frames)};
    words.insert(words.end(), args.begin(), args.end());
    RunResult r;
    r.code = cli::PlayerCommand::Main(words, out, err, &pacing);
    r.log = engine::Console::StopCapture();
    engine::Console::SetEcho(true);
    r.err = err.str();
    return r;
}

inline RunResult RunPacked(const fs::path& root, int frames, const std::function<void()>& afterFrame = {},
                           const std::vector<std::string>& args = {}) {
    PackContent(root);
    return RunClient(root, frames, afterFrame, args);
}

// A file of the demo content, as text.
inline std::string ReadDemo(const std::string& rel) {
    std::ifstream in(fs::path(VANTOR_SOURCE_DIR) / "content/demo" / rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A prefab's root object, to place in a scene file (its ids are clear of the scene's own).
inline std::string PrefabRoot(const std::string& prefab) {
    std::string objects = prefab.substr(prefab.find('[', prefab.find("\"objects\"")) + 1);
    return objects.substr(0, objects.rfind(']'));
}

}  // namespace clientrun
