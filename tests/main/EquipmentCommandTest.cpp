// The client command on packed content: equipment display objects made from Lua (the pool's and
// the objects module's functions) load their
// models, play their owner's clips, follow its speed and time, and leave its list when freed; an
// instanced model's equipment switches its baked animation with the clips.
#include "ClientRunSupport.h"

#include <nlohmann/json.hpp>

#include "avatar/animation/SimpleAnimation.h"
#include "avatar/animation/SimpleObject.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "render/RenderInstancing.h"
#include "world/PooledAssets.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// Both owner clips hold the pelvis at height 1, so what sets them apart is their length: 1 second
// here and 5 for the attack.
const char* kIdle = R"({"format": "vantor-anim", "version": 1, "name": "idle", "wrapMode": "Loop", "length": 1,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 1], [1, 1]]}]})";
const char* kAttack = R"({"format": "vantor-anim", "version": 1, "name": "attack", "wrapMode": "Loop", "length": 5,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 1], [5, 1]]}]})";
// The equipment clips move "Blade", the child in each equipment prefab, by one unit per second.
// Their lengths match the owner's clips, and the 5 second attack leaves room for the jump to time
// 2 that the script makes.
const char* kEqIdle = R"({"format": "vantor-anim", "version": 1, "name": "eqidle", "wrapMode": "Loop", "length": 1,
  "curves": [{"path": "Blade", "property": "localPosition.y", "keys": [[0, 0], [1, 1]]}]})";
const char* kEqAttack = R"({"format": "vantor-anim", "version": 1, "name": "eqattack", "wrapMode": "Loop",
  "length": 5, "curves": [{"path": "Blade", "property": "localPosition.y", "keys": [[0, 0], [5, 5]]}]})";

// The lower half runs once as the script loads and creates the owner and four equipment objects;
// OnUpdate then walks through three phases. Phase 0 waits until the owner's condition is 0 and
// eq's time has moved, then starts the attack while "late" is inactive. Phase 1 halves the speed,
// jumps to time 2 and activates "late". Phase 2 checks on a later update where "late" began, then
// frees it. Each phase logs before it moves on, so a missing line tells where the run stopped.
const char* kMain = R"(
    ObjectInterface = {}
    WorldInterface = {}
    local eq, late, anim
    local function log(s) Debug.Log("equip: " .. s) end
    local phase = 0
    function WorldInterface.OnUpdate()
        if not anim then return end
        if phase == 0 and anim.ConditionId == 0 and eq:GetAnimTime() > 0 then
            log("eq follows idle at speed " .. eq.animSpeed)
            late:LoadSkin("Prefabs/Equip/C.prefab", nil)
            anim:PlayWithoutFade(3, 1, true, true, false, nil)
            log("late waits " .. tostring(late:GetAnimTime() == 0))
            phase = 1
        elseif phase == 1 then
            anim.TimeScale = 0.5
            anim:SetAnimTime(2)
            log("speed " .. eq.animSpeed .. " time " .. string.format("%.1f", eq:GetAnimTime()))
            late.active = true
            phase = 2
        elseif phase == 2 then
            -- From 0 (a frame or two on), not from the owner's time.
            log("late starts near 0 " .. tostring(late:GetAnimTime() < 0.1) .. " y " .. late.localPosition.y)
            PooledSimpleObjects.Free(late)
            phase = 3
        end
    end
    GameApp.EnterGame()
    local o = CSObjectMgr.CreateSceneObject(700, "npc")
    o:Initialize(700, 0, "npc", "hero", nil, nil)
    o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, nil, nil))
    anim = SimpleAnimation.New(o, 1)
    anim:AddClip(1, "Anims/Hero/idle.anim", 0, 0, false)
    anim:AddClip(1, "Anims/Hero/attack.anim", 3, 0, false)
    anim:SetController(1)
    o:AttachComponent(anim)
    o.Active = true
    CSObjectMgr.AddSceneObject(o)
    o:BeginQueueLoad()

    local function equip(viaObjects)
        local e = viaObjects and CSObjectMgr.CreateSimpleObject(o) or PooledSimpleObjects.Alloc(o)
        e:SetAnimGroupId(1)
        e:SetAnimGroupId(0)  -- ignored
        e:AddClip(1, "Anims/Equip/eqidle.anim", 0, false)
        e:AddClip(1, "Anims/Equip/eqattack.anim", 3, false)
        e.localPosition = Vector3.New(0, 2, 0)
        return e
    end
    eq = equip(true)
    log("group " .. eq.animGroupId .. " layer " .. eq.LayerMask .. " name " .. eq.gameObject.name)
    eq:SetBaseObjSkinChangedCallback(function(c, e) log("owner skin " .. c.n .. " " .. e.m) end, {n = "c"}, {m = "e"})
    eq:LoadSkin("Prefabs/Equip/A.prefab", function() log("loaded A") end)
    eq:LoadSkin("Prefabs/Equip/B.prefab", function() log("loaded B") end)
    eq:LoadSkin("Prefabs/Equip/C.prefab", function() log("loaded C") end)
    late = equip()
    late.active = false
    -- Freed while its model loads: the copy goes back to the pool when it arrives.
    local gone = equip(true)
    gone:LoadSkin("Prefabs/Equip/A.prefab", function() log("loaded A after free") end)
    CSObjectMgr.RemoveSimpleObject(gone)
    -- Freed from inside its own model callback: the rest of the answer must not touch it.
    local selfish = equip()
    selfish:LoadSkin("Prefabs/Equip/C.prefab", function()
        PooledSimpleObjects.Free(selfish)
        log("freed in callback")
    end)
)";

TEST(EquipmentCommand, EquipmentObjectsLoadPlayAndFollowTheirOwnerFromLua) {
    fs::path root = fs::temp_directory_path() / ("vantor-equip-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    // copy_file does not create missing parent directories, so each target directory is made
    // first.
    fs::create_directories(content / "scenes");
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    fs::copy_file(demo / "Assets/Prefabs/Avatars/Hero.prefab", content / "Assets/Prefabs/Avatars/Hero.prefab");
    fs::create_directories(content / "Resources/Materials");
    fs::copy_file(demo / "Resources/Materials/Hero.mat", content / "Resources/Materials/Hero.mat");
    // The three prefabs differ only in name: a root called "A", "B" or "C" with a "Blade" child.
    // The same clips therefore fit them all, and the pool can be asked about each path separately.
    for (const char* n : {"A", "B", "C"})
        Write(content / "Assets/Prefabs/Equip" / (std::string(n) + ".prefab"),
              std::string(R"({"format": "vantor-prefab", "version": 1, "name": ")") + n +
                  R"(", "objects": [{"id": 1, "name": ")" + n + R"(", "children": [{"id": 2, "name": "Blade"}]}]})");
    Write(content / "Assets/Anims/Hero/idle.anim", kIdle);
    Write(content / "Assets/Anims/Hero/attack.anim", kAttack);
    Write(content / "Assets/Anims/Equip/eqidle.anim", kEqIdle);
    Write(content / "Assets/Anims/Equip/eqattack.anim", kEqAttack);
    Write(content / "Lua/Main.lua", kMain);

    // The starting values cannot satisfy the checks below. If the owner or its animation is never
    // found, most stays 0, last 99 and the parked counts -1, and the test fails instead of passing
    // on defaults.
    size_t most = 0, last = 99;
    int parkedA = -1, parkedB = -1;
    clientrun::RunResult run = clientrun::RunPacked(root, 60, [&] {
        // The script creates object 700, so until then the lookup can give null, and the animation
        // is attached later still; both cases leave the values untouched.
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(700);
        auto* a =
            o ? dynamic_cast<avatar::SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION)) : nullptr;
        if (!a) return;
        // The maximum is kept over the whole run because objects are freed along the way. The
        // other values are overwritten each time and end up describing the last observation.
        most = std::max(most, a->EquipCount());
        last = a->EquipCount();
        parkedA = GameWorld::PooledAssets::ParkedCount("Prefabs/Equip/A.prefab");
        parkedB = GameWorld::PooledAssets::ParkedCount("Prefabs/Equip/B.prefab");
    });
    EXPECT_EQ(run.code, 0) << run.err;
    std::string lines;
    // Searching backwards from position 0 can only match at the start, so this picks the messages
    // that begin with the script's prefix. The trace then prints them beside any failed check
    // below.
    for (const auto& e : run.log)
        if (e.message.rfind("equip: ", 0) == 0) lines += e.message + "\n";
    SCOPED_TRACE(lines);
    // The group is still 1 after the script's second call with 0, which shows that 0 does not
    // replace a group already set.
    EXPECT_EQ(run.Count("equip: group 1 layer 20 name simpleobject_"), 1);
    // Three loads while the first is in flight: the first copy goes straight back, the second
    // path is never loaded, the last is shown.
    EXPECT_EQ(run.Count("equip: loaded A"), 0);
    EXPECT_EQ(run.Count("equip: loaded B"), 0);
    // Three objects ask for C, but only eq's callback logs this text: "late" passes nil and
    // "selfish" logs its own line.
    EXPECT_EQ(run.Count("equip: loaded C"), 1);
    EXPECT_EQ(run.Count("equip: loaded A after free"), 0);
    EXPECT_EQ(parkedA, 2);  // the first of the three loads, and the freed object's
    EXPECT_EQ(parkedB, 0);
    // The two tables given with the callback come back as its arguments in the same order: c.n is
    // "c" and e.m is "e".
    EXPECT_EQ(run.Count("equip: owner skin c e"), 1);
    // The late model joined the owner's idle clip with its speed.
    EXPECT_EQ(run.Count("equip: eq follows idle at speed 1"), 1);
    // The attack was started while "late" was inactive, so its time must still be 0 right after
    // that call.
    EXPECT_EQ(run.Count("equip: late waits true"), 1);
    // Both values are read in the same update that sets them on the owner, so the equipment has to
    // follow at once and not a frame later.
    EXPECT_EQ(run.Count("equip: speed 0.5 time 2.0"), 1);
    // Remembered while inactive, started from 0 once active; the stored placement re-applied.
    EXPECT_EQ(run.Count("equip: late starts near 0 true y 2"), 1);
    EXPECT_EQ(run.Count("equip: freed in callback"), 1);
    // Four objects are made, but "gone" is removed before the script ends, which leaves eq, "late"
    // and "selfish" as the peak. Then "selfish" frees itself in its callback and "late" is freed
    // in phase 2, so only eq remains at the end.
    EXPECT_EQ(most, 3u);
    EXPECT_EQ(last, 1u);  // Free took the object out of its owner's list
    fs::remove_all(root);
}

// The model is requested before the clip is added, the reverse of the order in the other script.
// The replay at frame 5 uses condition 0, the one both idle clips are registered under, and so
// gives the equipment a clip change to react to.
const char* kInstancedMain = R"(
    ObjectInterface = {}
    local anim
    local frames = 0
    -- Once everything has loaded, the owner plays its idle again: the equipment follows.
    WorldInterface = {OnUpdate = function()
        frames = frames + 1
        if frames == 5 then anim:PlayWithoutFade(0, 1, true, true, false, nil) end
    end}
    GameApp.EnterGame()
    local o = CSObjectMgr.CreateSceneObject(701, "npc")
    o:Initialize(701, 0, "npc", "hero", nil, nil)
    o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, nil, nil))
    anim = SimpleAnimation.New(o, 1)
    anim:AddClip(1, "Anims/Hero/idle.anim", 0, 0, false)
    anim:SetController(1)
    o:AttachComponent(anim)
    o.Active = true
    CSObjectMgr.AddSceneObject(o)
    o:BeginQueueLoad()
    local e = PooledSimpleObjects.Alloc(o)
    e:SetAnimGroupId(1)
    e:LoadSkin("Prefabs/Equip/Drawn.prefab", nil)
    e:AddClip(1, "Anims/Equip/eqidle.anim", 0, false)
)";

// Two frames of one bone, plain matrices: the baked texture beside the equipment's clip.
std::string BakedTexture() {
    // The zero bytes have to be appended as a char or with an explicit length, since a plain C
    // string would end at the first of them. The loop adds 2 * 3 * 4 = 24 values of four bytes, so
    // the result is 1 + 4 + 96 = 101 bytes long.
    std::string b;
    b += '\0';
    b += std::string("\x02\x00\x01\x00", 4);
    for (int i = 0; i < 2 * 3 * 4; ++i) b += std::string(4, '\0');
    return b;
}

TEST(EquipmentCommand, InstancedEquipmentTakesOverItsModelsInstancingAndSwitchesByClipPath) {
    fs::path root = fs::temp_directory_path() / ("vantor-equip-inst-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    // The demo scene with an instancing core on its main camera.
    nlohmann::json scene = nlohmann::json::parse(clientrun::ReadDemo("scenes/Game.scene.json"));
    // The flag limits the change to the first object tagged MainCamera, so the scene gets a single
    // core even if the tag occurs again.
    bool core = false;
    // The lambda calls itself for child objects, which needs a named std::function captured by
    // reference; a lambda held in auto could not refer to itself this way.
    std::function<void(nlohmann::json&)> addCore = [&](nlohmann::json& objects) {
        for (auto& o : objects) {
            // value() returns the empty default for objects without a tag, where reading the key
            // directly would fail.
            if (o.value("tag", "") == "MainCamera" && !core) {
                o["components"].push_back({{"type", "RenderInstancingCore"}});
                core = true;
            }
            if (o.contains("children")) addCore(o["children"]);
        }
    };
    addCore(scene["objects"]);
    // Without a core the run could not show what this test is about, so it stops here before
    // anything is launched.
    ASSERT_TRUE(core);
    Write(content / "scenes/Game.scene.json", scene.dump(1));
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    fs::copy_file(demo / "Assets/Prefabs/Avatars/Hero.prefab", content / "Assets/Prefabs/Avatars/Hero.prefab");
    fs::create_directories(content / "Resources/Materials");
    fs::copy_file(demo / "Resources/Materials/Hero.mat", content / "Resources/Materials/Hero.mat");
    // The instancing component sits on the root while the renderer it refers to, id 3, is on the
    // "Blade" child. The root is what the test later gets from SkinRoot().
    Write(content / "Assets/Prefabs/Equip/Drawn.prefab", R"({"format": "vantor-prefab", "version": 1, "objects": [
      {"id": 1, "name": "Drawn", "components": [
        {"type": "RenderInstancing", "fields": {"meshRenderer": {"ref": 3}, "resHashCode": 9}}],
       "children": [{"id": 2, "name": "Blade", "components": [
         {"type": "MeshFilter", "fields": {"meshName": "Cube"}},
         {"id": 3, "type": "MeshRenderer"}]}]}]})");
    Write(content / "Assets/Anims/Hero/idle.anim", kIdle);
    Write(content / "Assets/Anims/Equip/eqidle.anim", kEqIdle);
    // The texture shares the clip's directory and stem, differing only in extension; renaming one
    // means renaming the other.
    Write(content / "Assets/Anims/Equip/eqidle.bytes", BakedTexture());
    Write(content / "Lua/Main.lua", kInstancedMain);

    // Each flag starts at the value that fails its check, so a run in which no instanced equipment
    // turns up cannot pass.
    bool taken = false, switched = false, copyKept = true;
    clientrun::RunResult run = clientrun::RunPacked(root, 60, [&] {
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(701);
        auto* a =
            o ? dynamic_cast<avatar::SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION)) : nullptr;
        if (!a) return;
        // The flags are set anew on every pass that finds equipment with an instancing component,
        // so the checks after the run judge the latest state and not a passing one.
        for (auto& ref : a->EquipSnapshot()) {
            auto* e = dynamic_cast<avatar::SimpleObject*>(ref.get());
            render::RenderInstancing* ri = e ? e->Instancing() : nullptr;
            if (!ri) continue;
            // The component in use must belong to the equipment's own game object, not to the
            // loaded copy, and be enabled.
            taken = ri->gameObject() == e->gameObject() && ri->enabled();
            // Found under the clip's path: by its name ("eqidle") there is no texture.
            switched = ri->animTexture() != nullptr;
            // The copy still carries the component from its prefab. What counts is whether that
            // component is still attached to a core, which a null renderInstancings() denies.
            engine::GameObject* copy = e->SkinRoot();
            auto* old = copy ? copy->GetComponent<render::RenderInstancing>() : nullptr;
            copyKept = old && old->renderInstancings() != nullptr;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(taken);
    EXPECT_TRUE(switched);
    EXPECT_FALSE(copyKept);  // the copy's own component left the core
    fs::remove_all(root);
}

}  // namespace
