#include <chrono>
#include <thread>

#include "ServicesFixture.h"
#include "assets/BundlePacker.h"
#include "main/devserver/DevServer.h"
#include "engine/assets/ContentFolder.h"
#include "engine/player/Player.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "engine/scene/Scene.h"
#include "services/modules/AudioModules.h"

namespace servicestest {
namespace {

// The demo content's own scripts and game scene against the in-process dev server. Game time
// moves only while no echo is outstanding and the link is not connecting, so the session sees the
// same order of events however slow the machine is.
TEST_F(ServicesFixture, DemoSessionLogsInEntersTheGameTradesMessagesAndQuits) {
    devserver::DevServerOptions so;
    so.quiet = true;
    so.pingIntervalMs = 0;
    devserver::DevServer server(so);
    uint16_t port = server.Start();

    fs::path content = root / "content";
    fs::copy(fs::path(VANTOR_SOURCE_DIR) / "content/demo", content, fs::copy_options::recursive);
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua", content / "Lua/VantorBase.lua");
    assets::BundlePacker::Options o;
    o.contentDir = content.string();
    o.outDir = (root / "streaming").string();
    assets::BundlePacker::Pack(o);

    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    std::string addr = "ServerAddress=127.0.0.1:" + std::to_string(port);
    const char* argv[] = {"vantor", addr.c_str(), "DemoSeconds=2"};
    engine::Application::SetCommandLine(argv);
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    engine::ContentFolder::Mount(content.string());
    engine::Application::SetStreamingAssetsPath((root / "streaming").string());
    engine::Application::SetPersistentDataPath((root / "persistent").string());
    engine::Application::SetPlaying(true);
    engine::SceneManager::LoadScene("Game");
    engine::Player player;

    auto state = [&](const char* field) -> double {
        auto session = app::Lua::lua() ? app::Lua::lua()->GetTable("_G") : nullptr;
        if (!session) return 0;
        app::Lua::Execute(
            std::string("__probe = package.loaded['Game.session'] and package.loaded['Game.session'].state.") + field);
        engine::Variant v = session->RawGet("__probe");
        return v.IsNumeric() ? v.AsNumber() : (v.kind() == engine::VariantKind::Bool ? double(v.AsBool()) : 0);
    };
    auto waiting = [&] {
        if (!CoreFoundation::App::IsInitialized() || !app::Lua::lua()) return false;
        app::Lua::Execute(
            "local m = package.loaded['Game.session'] local s = m and m.state "
            "__probe = s ~= nil and s.link ~= nil and (not s.link:IsConnected() or s.received < s.sent)");
        return app::Lua::lua()->GetTable("_G")->RawGet("__probe").AsBool();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    while (!engine::Application::quitRequested() && std::chrono::steady_clock::now() < deadline && frames < 100000) {
        player.RunFrame();
        ++frames;
        if (waiting()) std::this_thread::yield();
        else clock->Advance(1.0 / 60.0);
    }
    ASSERT_TRUE(engine::Application::quitRequested()) << "the session did not quit";
    EXPECT_EQ(engine::Application::exitCode(), 0);
    EXPECT_EQ(state("loggedIn"), 1);
    EXPECT_EQ(state("received"), 4);  // the login and three chat echoes
    EXPECT_EQ(state("oneShot"), 1);
    EXPECT_EQ(state("repeats"), 3);
    EXPECT_GE(state("ticks"), 10);
    EXPECT_EQ(server.messages.load(), 4);
    EXPECT_EQ(Logged("demo: summary: login ok"), 1u);
    // Bodies written and read field by field with the binary protocol on the scripts' own buffers.
    EXPECT_EQ(Logged("demo: logged in as demo-player on link"), 1u);
    EXPECT_EQ(Logged("demo: echo chat 3"), 1u);
    // The demo ships the audio root and mixer: start-up made the persistent root.
    engine::GameObject* audioRoot = services::AudioManager::GetAudioRoot();
    ASSERT_NE(audioRoot, nullptr);
    EXPECT_EQ(audioRoot->name(), "AudioRoot");
    EXPECT_EQ(audioRoot->scene()->name(), "Persist");
    EXPECT_EQ(Logged("AudioManager.Init: missing"), 0u);
    player.Shutdown();
    EXPECT_EQ(Logged("demo: WorldInterface.OnShutdown"), 1u);
}

}  // namespace
}  // namespace servicestest
