#include "ClientRunSupport.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// What a run's script said, in order: the lines it logged with the "repeat:" mark.
std::vector<std::string> Said(const clientrun::RunResult& run) {
    std::vector<std::string> lines;
    for (auto& e : run.log)
        if (e.message.rfind("repeat:", 0) == 0) lines.push_back(e.message);
    return lines;
}

// Two client runs in one process, each making and dropping its own runtime, answer alike: the
// second sees none of the first one's timers, settings, world objects, pools, scenes or frames.
// Ids handed out from counters (timer ids), settings and counts (objects, frames) would differ if
// anything survived the first runtime.
TEST(RuntimeRepeat, TheSameContentRunTwiceInOneProcessSaysTheSame) {
    fs::path root = fs::temp_directory_path() / ("vantor-repeat-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    Write(content / "Lua/Main.lua", R"(
        WorldInterface = {}
        function WorldInterface.OnUpdate()
            if not said and ready then
                said = true
                Debug.Log("repeat: admitted " .. tostring(npc.IsObjectReady))
                Debug.Log("repeat: frame " .. Time.frameCount)
            end
        end
        GameApp.EnterGame()
        local t1, t2 = TimerProxy.AddTimer(100000, false)
        Debug.Log("repeat: timer " .. t1 .. "," .. t2)
        Debug.Log("repeat: render " .. tostring(RenderPipelineCore.Instance ~= nil) .. " " .. RenderPipelineCore.ShadowMapSize)
        RenderPipelineCore.ShadowMapSize = 512  -- a setting the next run must not see
        npc = CSObjectMgr.CreateSceneObject(9001, "npc")
        npc:Initialize(9001, 0, "npc", "repeat-npc", nil, nil)
        npc:AttachComponent(MovementComponent.New(npc))
        npc:RegisterReadyCallBack(nil, function() ready = true end)
        CSObjectMgr.AddSceneObject(npc)
    )");

    clientrun::RunResult first = clientrun::RunPacked(root, 30);
    ASSERT_EQ(first.code, 0) << first.err;
    clientrun::RunResult second = clientrun::RunPacked(root, 30);
    ASSERT_EQ(second.code, 0) << second.err;

    std::vector<std::string> said = Said(first);
    ASSERT_EQ(said.size(), 4u) << first.err << [&] {
        std::string a;
        for (auto& e : first.log) a += e.message + "\n";
        return a;
    }();
    EXPECT_EQ(said, Said(second));
    EXPECT_EQ(first.log.size(), second.log.size());
    EXPECT_EQ(first.err, second.err);

    fs::remove_all(root);
}

}  // namespace
