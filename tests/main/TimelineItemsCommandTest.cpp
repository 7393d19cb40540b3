// The client command on packed content: a script plays the demo's HideHero timeline on a skinned
// world object. The hide clip hides the model through its material keyword and shows it again,
// the object registry's start-up subscription hearing both; the store clip's getter writes a
// "Director" variable that the script reads back.
#include "ClientRunSupport.h"

#include "director/items/HideGameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

const char* kItemsMain = R"(
    WorldInterface = {}
    local p, reported
    function WorldInterface.OnUpdate()
        if p and not p.IsPlaying and not reported then
            reported = true
            Debug.Log("items: seen " .. tostring(p:GetVariable("seen"):GetValue()))
        end
    end
    GameApp.EnterGame()
    local o = CSObjectMgr.CreateSceneObject(701, "npc")
    o:Initialize(701, 0, "npc", "hero", nil, nil)
    o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, function(t)
        p = GameObject.Find("HideHero"):GetComponent("DirectorPlayer")
        p:GetVariable("hero"):SetValue(o.Transform.gameObject)
        p:Play()
        Debug.Log("items: playing")
    end, {}))
    CSObjectMgr.AddSceneObject(o)
    o:BeginQueueLoad()
)";

TEST(TimelineItemsCommand, AScriptsTimelineHidesASkinnedObjectByKeywordAndStoresAValueForTheScript) {
    fs::path root = fs::temp_directory_path() / ("vantor-items-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
)" + clientrun::PrefabRoot(clientrun::ReadDemo("Assets/Prefabs/Timelines/HideHero.prefab")) +
                              "]}";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", scene);
    clientrun::Write(content / "Assets/Prefabs/Avatars/Hero.prefab",
                     clientrun::ReadDemo("Assets/Prefabs/Avatars/Hero.prefab"));
    clientrun::Write(content / "Resources/Materials/Hero.mat", clientrun::ReadDemo("Resources/Materials/Hero.mat"));
    clientrun::Write(content / "Lua/Main.lua", kItemsMain);

    // Per frame once the model is on, each change: hidden by keyword, and the node's own flag.
    std::string states, flags;
    size_t listeners = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 80, [&] {
        GameWorld::BaseObject* obj = GameWorld::ObjectManager::Instance().GetObjectByGameID(701);
        engine::GameObject* node = obj ? obj->Graph() : nullptr;
        engine::Transform* body = node ? node->transform()->Find("Body") : nullptr;
        auto* r = body ? body->gameObject()->GetComponent<engine::Renderer>() : nullptr;
        if (!r || !r->material()) return;
        listeners =
            director::HideGameObject::OnEnterCallback().Count() + director::HideGameObject::OnExitCallback().Count();
        const char s = r->material()->IsKeywordEnabled("HIDE_ON") ? 'H' : 's';
        if (states.empty() || states.back() != s) states += s;
        const char a = node->activeSelf() ? 'A' : 'I';
        if (flags.empty() || flags.back() != a) flags += a;
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("items: playing"), 1);
    EXPECT_EQ(states, "sHs");  // hidden once, shown again
    EXPECT_EQ(flags.size(), 1u);  // by keyword: the node's own flag never changed
    EXPECT_EQ(listeners, 2u);  // the registry's two handlers, subscribed at start-up
    EXPECT_EQ(run.Count("items: seen HideHero"), 1);
    EXPECT_EQ(run.Count("timeline is not built yet"), 0);
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
