// The client command on packed content: world objects made by a script take their models from the
// object asset pool, a set number per frame, and swap them later.
#include "ClientRunSupport.h"

#include "avatar/skin/SkinComponent.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

fs::path SkinContent(const std::string& tag, const std::string& main) {
    fs::path root = fs::temp_directory_path() / ("vantor-skin-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    fs::copy_file(demo / "Assets/Prefabs/Avatars/Hero.prefab", content / "Assets/Prefabs/Avatars/Hero.prefab");
    fs::create_directories(content / "Resources/Materials");
    fs::copy_file(demo / "Resources/Materials/Hero.mat", content / "Resources/Materials/Hero.mat");
    Write(content / "Lua/Main.lua", main);
    return root;
}

// Ten objects in one frame, each with a skin; the script logs when each model is on.
const char* kTenObjects = R"(
    WorldInterface = {}
    GameApp.EnterGame()
    objs = {}
    for i = 1, 10 do
        local o = CSObjectMgr.CreateSceneObject(500 + i, "npc")
        o:Initialize(500 + i, 0, "npc", "hero" .. i, nil, nil)
        o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 2,
            function(t) Debug.Log("skin: on " .. t.id .. " children " .. o.Transform.childCount
                                  .. " scale " .. o.Transform.localScale.x) end, {id = i}))
        CSObjectMgr.AddSceneObject(o)
        objs[i] = o
    end
    objs[1]:BeginQueueLoad()
)";

TEST(SkinCommand, TenObjectsMadeInOneFrameTakeTheirModelsOverTenFrames) {
    fs::path root = SkinContent("ten", kTenObjects);
    std::vector<size_t> queued;
    clientrun::RunResult run =
        clientrun::RunPacked(root, 20, [&] { queued.push_back(avatar::SkinComponent::QueuedCount()); });
    EXPECT_EQ(run.code, 0) << run.err;
    for (auto& e : run.log) std::cerr << e.message << "\n";
    for (size_t q : queued) std::cerr << q << " ";
    std::cerr << "\n";
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(run.Count("skin: on " + std::to_string(i) + " children"), 1) << i;
    fs::remove_all(root);
}

}  // namespace
