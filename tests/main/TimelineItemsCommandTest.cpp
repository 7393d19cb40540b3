// The client command on packed content: a script plays the demo's HideHero timeline on a skinned
// world object. The hide clip hides the model through its material keyword and shows it again,
// the object registry's start-up subscription hearing both; the store clip's getter writes a
// "Director" variable that the script reads back.
#include "ClientRunSupport.h"

#include "avatar/animation/SimpleAnimation.h"
#include "director/items/HideGameObject.h"
#include "engine/animation/Animation.h"
#include "engine/runtime/Time.h"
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

// A ten-second idle, so the clip's time never wraps during the run.
const char* kLongIdleClip = R"({"format": "vantor-anim", "version": 1, "name": "idle", "wrapMode": "Loop",
  "length": 10, "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y",
  "keys": [[0, 1], [5, 1.2], [10, 1]]}]})";

// A timeline that hides its "hero" for 3 s from its start.
const char* kHideSpanPrefab = R"({"format": "vantor-prefab", "version": 1, "name": "HideSpan", "objects": [
    {"id": 401, "name": "HideSpan", "components": [
      {"id": 402, "type": "DirectorPlayer", "fields": {
        "autoPlay": false, "duration": 3.5, "stopMethod": "Nothing",
        "dataSource": {"uniqueIndex": 1, "namedInfoList": [{"id": 1, "name": "hero"}],
                       "objectList": [{"id": -1}]}}}],
     "children": [
      {"id": 403, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
        {"id": 404, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [
          {"id": 405, "name": "Hide", "components": [{"type": "HideGameObject", "fields": {
            "firetime": 0, "duration": 3, "target": {"id": 1, "database": {"ref": 402}}}}]}
        ]}
      ]}
    ]}
  ]})";

// Plays the hide timeline once the idle has run a second.
const char* kFreezeMain = R"(
    WorldInterface = {}
    local anim, o, played
    function WorldInterface.OnUpdate()
        if played or not anim or anim.ConditionId ~= 0 or anim:GetAnimTime() < 1 then return end
        played = true
        local p = GameObject.Find("HideSpan"):GetComponent("DirectorPlayer")
        p:GetVariable("hero"):SetValue(o.Transform.gameObject)
        p:Play()
        Debug.Log("freeze: playing")
    end
    GameApp.EnterGame()
    o = CSObjectMgr.CreateSceneObject(702, "npc")
    o:Initialize(702, 0, "npc", "hero", nil, nil)
    o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, nil, nil))
    anim = SimpleAnimation.New(o, 1)
    anim:AddClip(1, "Anims/Hero/idle.anim", 0, 0, false)
    anim:SetController(1)
    o:AttachComponent(anim)
    o.Active = true
    CSObjectMgr.AddSceneObject(o)
    o:BeginQueueLoad()
)";

// The timeline's hide span on a skinned object with a clip set: hidden by keyword, the node stays
// active, and the clip resumes where it would have been had it run while hidden.
TEST(TimelineItemsCommand, AHideSpanFreezesTheObjectsClipAndResumesItAsIfItHadRun) {
    fs::path root = fs::temp_directory_path() / ("vantor-freeze-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
)" + clientrun::PrefabRoot(kHideSpanPrefab) +
                              "]}";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", scene);
    clientrun::Write(content / "Assets/Prefabs/Avatars/Hero.prefab",
                     clientrun::ReadDemo("Assets/Prefabs/Avatars/Hero.prefab"));
    clientrun::Write(content / "Resources/Materials/Hero.mat", clientrun::ReadDemo("Resources/Materials/Hero.mat"));
    clientrun::Write(content / "Assets/Anims/Hero/idle.anim", kLongIdleClip);
    clientrun::Write(content / "Lua/Main.lua", kFreezeMain);

    // Listening after the registry's own handlers: at enter the clip is frozen the way a hidden
    // object's is (its component paused); at exit the registry has already resumed it.
    struct Seen {
        float clip = -1, now = -1;
        bool keyword = false, active = false, playing = false;
    };
    Seen enter, exit;
    director::HideGameObject::NodeEvent::Handler onEnter, onExit;
    auto clipOf = [](engine::GameObject* node) -> avatar::SimpleAnimation* {
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObject(node);
        return o ? dynamic_cast<avatar::SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION))
                 : nullptr;
    };
    auto look = [&](engine::GameObject* node, Seen& seen) {
        avatar::SimpleAnimation* a = clipOf(node);
        engine::Transform* body = node->transform()->Find("Body");
        auto* r = body ? body->gameObject()->GetComponent<engine::Renderer>() : nullptr;
        seen.clip = a ? a->GetAnimTime() : -1;
        seen.now = float(engine::Time::time());
        seen.keyword = r && r->material() && r->material()->IsKeywordEnabled("HIDE_ON");
        seen.active = node->activeSelf();
        engine::Animation* anim = a && a->CurAnimation() ? a->CurAnimation() : nullptr;
        seen.playing = anim && anim->enabled() && a->CurAnimState() && a->CurAnimState()->enabled;
        return anim;
    };
    float frozenAt = -1, frozenSeen = -1;
    clientrun::RunResult run = clientrun::RunPacked(root, 200, [&] {
        // After the registry's own handlers, which subscribe when the game starts.
        if (!onEnter && director::HideGameObject::OnEnterCallback().Count() > 0) {
            onEnter = director::HideGameObject::NodeEvent::Handler([&](engine::GameObject* node) {
                if (engine::Animation* anim = look(node, enter)) anim->set_enabled(false);
                frozenAt = enter.clip;
            });
            onExit = director::HideGameObject::NodeEvent::Handler([&](engine::GameObject* node) { look(node, exit); });
            director::HideGameObject::OnEnterCallback().Add(onEnter);
            director::HideGameObject::OnExitCallback().Add(onExit);
        }
        // Mid-span the clip stands where it was hidden.
        if (frozenAt >= 0 && exit.now < 0)
            if (GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(702))
                if (avatar::SimpleAnimation* a = clipOf(o->Graph())) frozenSeen = a->GetAnimTime();
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("freeze: playing"), 1);
    ASSERT_GE(enter.now, 0) << "the hide span never hid the object";
    ASSERT_GE(exit.now, 0) << "the hide span never showed the object";
    EXPECT_TRUE(enter.keyword);
    EXPECT_TRUE(enter.active);  // hidden through the keyword, the node stays active
    EXPECT_FALSE(exit.keyword);
    EXPECT_NEAR(enter.clip, 1.0f, 1.5f / 30);  // hidden at clip time 1.0 ...
    EXPECT_NEAR(exit.now - enter.now, 3.0f, 1.5f / 30);  // ... shown 3 s later ...
    EXPECT_NEAR(exit.clip, enter.clip + (exit.now - enter.now), 1e-3f);  // ... the clip at 4.0
    EXPECT_TRUE(exit.playing);  // and running again
    EXPECT_EQ(frozenSeen, enter.clip);
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
