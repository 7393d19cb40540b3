// The client command on packed content: a world object with a skin and a clip set becomes ready,
// idles, plays a one-shot clip, hears "start" and "complete" and idles again.
#include "ClientRunSupport.h"

#include <algorithm>

#include "avatar/animation/SimpleAnimation.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The pelvis bobs between 1 and 1.2 while idle; the attack puts it down to 0.5.
const char* kIdleClip = R"({"format": "vantor-anim", "version": 1, "name": "idle", "wrapMode": "Loop", "length": 1,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 1], [0.5, 1.2], [1, 1]]}]})";
const char* kAttackClip =
    R"({"format": "vantor-anim", "version": 1, "name": "attack", "wrapMode": "Once", "length": 0.6,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 0.5], [0.6, 0.5]]}]})";

const char* kAnimMain = R"(
    WorldInterface = {}
    ObjectInterface = {}
    function ObjectInterface.OnAnimationEvents(name, id, params)
        Debug.Log("anim: event " .. name .. " " .. id .. " " .. params.tag .. " at " .. string.format("%.1f", Time.time))
    end
    local anim
    local phase = "wait"
    function WorldInterface.OnUpdate()
        if not anim then return end
        local state = anim.CurAnimState
        if phase == "wait" and anim.ConditionId == 0 then
            Debug.Log("anim: idling on " .. state.name .. " length " .. anim:GetLength(0, 0))
            phase = "attack"
            Debug.Log("anim: attack " .. tostring(anim:Play(3, 1, true, true, -1, {tag = "atk"})))
        elseif phase == "attack" and anim.ConditionId == 0 then
            Debug.Log("anim: idle again on " .. state.name)
            phase = "done"
        end
    end
    GameApp.EnterGame()
    local o = CSObjectMgr.CreateSceneObject(700, "npc")
    o:Initialize(700, 0, "npc", "hero", nil, nil)
    o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, nil, nil))
    anim = SimpleAnimation.New(o, 1)
    anim:AddClip(1, "Anims/Hero/idle.anim", 0, 0, false)
    anim:AddClip(1, "Anims/Hero/attack.anim", 3, 0, false)
    anim:AddClip(1, "Anims/Hero/attack.anim", 3, 0, false)  -- a second registration changes nothing
    anim:SetController(1)
    anim:SetClipLoadCallBack(function(t) Debug.Log("anim: ready " .. t.n) end, {n = 7})
    o:AttachComponent(anim)
    o:RegisterReadyCallBack(nil, function() Debug.Log("anim: object ready") end)
    o.Active = true
    CSObjectMgr.AddSceneObject(o)
    o:BeginQueueLoad()
)";

TEST(AnimationCommand, AWorldObjectIdlesPlaysAOneShotClipHearsItsEventsAndIdlesAgain) {
    fs::path root = fs::temp_directory_path() / ("vantor-anim-cmd-" + std::to_string(::getpid()));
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
    Write(content / "Assets/Anims/Hero/idle.anim", kIdleClip);
    Write(content / "Assets/Anims/Hero/attack.anim", kAttackClip);
    Write(content / "Lua/Main.lua", kAnimMain);

    float low = 100, high = -100;
    size_t clips = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 90, [&] {
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(700);
        engine::GameObject* node = o ? o->Graph() : nullptr;
        engine::Transform* pelvis = node ? node->transform()->Find("Bip001/Bip001 Pelvis") : nullptr;
        if (!pelvis) return;
        low = std::min(low, pelvis->localPosition().y);
        high = std::max(high, pelvis->localPosition().y);
        if (auto* a = dynamic_cast<avatar::SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION)))
            clips = a->ClipSetSize();
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("anim: ready 7"), 1);
    EXPECT_EQ(run.Count("anim: object ready"), 1);
    EXPECT_EQ(run.Count("anim: idling on idle length 1"), 1);
    EXPECT_EQ(run.Count("anim: attack true"), 1);
    EXPECT_EQ(run.Count("anim: event start 3 atk at 0.3"), 1);
    // Under 0.2 s before the end of the 0.6 s clip.
    EXPECT_EQ(run.Count("anim: event complete 3 atk at 0.7"), 1);
    EXPECT_EQ(run.Count("anim: event stop"), 0);
    EXPECT_EQ(run.Count("anim: idle again on idle"), 1);
    EXPECT_EQ(clips, 2u);
    // Both clips posed the model's own bone.
    EXPECT_NEAR(low, 0.5f, 0.05f);
    EXPECT_GT(high, 1.1f);
    fs::remove_all(root);
}

}  // namespace
