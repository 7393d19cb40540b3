// The client command on packed content: a script hangs models and nodes on world objects' body
// points, takes them off, swaps the model under them and mounts another world object.
#include "ClientRunSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "world/PooledAssets.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// Builds a content folder from the demo's Game scene, two of its rigs, a small sword prefab and
// the given script. It returns the root above the content folder; the caller runs the client on it
// and deletes it afterwards.
fs::path PendantContent(const std::string& tag, const std::string& main) {
    fs::path root = fs::temp_directory_path() / ("vantor-pendant-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    // copy_file does not create the folder it copies into, so each target folder is made
    // beforehand.
    fs::create_directories(content / "scenes");
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    // The script starts its objects on the first rig and swaps the hero to the second, which has
    // no left weapon point.
    for (const char* rig : {"Rig.prefab", "RigNoLeftWeapon.prefab"})
        fs::copy_file(demo / "Assets/Prefabs/Avatars" / rig, content / "Assets/Prefabs/Avatars" / rig);
    // The root's name matters: the log lines show the mounted copies as Sword(Clone), and the
    // checks search for that text.
    Write(content / "Assets/Prefabs/Weapons/Sword.prefab", R"({"format": "vantor-prefab", "version": 1,
        "name": "Sword", "objects": [{"id": 1, "name": "Sword", "children": [{"id": 2, "name": "Blade"}]}]})");
    Write(content / "Lua/Main.lua", main);
    return root;
}

// One step per timer tick once the hero is ready; every check logs "pend: ...".
const char* kPendants = R"(
    WorldInterface = {OnUpdate = function() end}  -- the pools answer after the script's update
    GameApp.EnterGame()
    local function log(s) Debug.Log("pend: " .. s) end
    local function V(v) return string.format("%.2f %.2f %.2f", v.x, v.y, v.z) end
    local SWORD = "Prefabs/Weapons/Sword.prefab"
    local function make(id, name, path, scale)
        local o = CSObjectMgr.CreateSceneObject(id, "npc")
        o:Initialize(id, 0, "npc", name, nil, nil)
        local s = SkinComponent.New(o, path, scale, nil, nil)
        o:AttachComponent(s)
        local p = PendantComponent.New(o)
        o:AttachComponent(p)
        return o, s, p
    end
    local hero, skin, pc = make(701, "hero", "Prefabs/Avatars/Rig.prefab", 1)
    local pet = make(702, "pet", "Prefabs/Avatars/Rig.prefab", 1.5)
    local bare = make(703, "bare", "Prefabs/Avatars/Rig.prefab", 1)
    local plain = CSObjectMgr.CreateSceneObject(704, "npc")  -- a model and no pendant component
    plain:Initialize(704, 0, "npc", "plain", nil, nil)
    plain:AttachComponent(SkinComponent.New(plain, "Prefabs/Avatars/Rig.prefab", 1, nil, nil))
    local names = {}
    for k, v in pairs({RightHand = 8, LeftHand = 7, RightWeapon = 12, LeftWeapon = 11, Ground = 13}) do
        names[v] = k
    end
    local function point(p) return names[tonumber(p)] or tostring(p) end
    PendantComponent.Mounted = function(o, p, t)
        log("mounted " .. o.Transform.gameObject.name .. " " .. point(p) .. " " .. t.gameObject.name .. " #" .. t:GetInstanceID())
    end
    PendantComponent.Dismounted = System_Action_BaseObject_BodyPoint_engine_Transform(function(o, p, t)
        log("dismounted " .. o.Transform.gameObject.name .. " " .. point(p) .. " " .. t.gameObject.name .. " #" .. t:GetInstanceID())
    end)
    pc:AddDefaultPendant(BodyPoint.RightHand, SWORD, "Weapon", Vector3.New(0, 0.1, 0), 2)
    local held = {}
    local steps = {
        function()
            -- Ready: a default pendant is refused now.
            pc:AddDefaultPendant(BodyPoint.Head, SWORD, "Hat", Vector3.zero, 1)
            log("head children " .. pc:GetMountPoint(BodyPoint.Head).childCount)
            -- The object's own mount points: through its pendant component, else by the names.
            local root2 = hero:GetMountPoint(BodyPoint.WeaponRoot02)
            log("object point " .. root2.gameObject.name .. " under " .. root2.parent.gameObject.name)
            log("plain point " .. plain:GetMountPoint(BodyPoint.Head).gameObject.name)
            pc:ChangePendant(BodyPoint.RightWeapon, SWORD, true, "Weapon", Vector3.zero, 1)
        end,
        function()
            log("change again")
            pc:ChangePendant(BodyPoint.RightWeapon, SWORD, true, "Weapon", Vector3.zero, 1)
        end,
        function()
            for i = 1, 3 do
                held[i] = GameObject.Create("held" .. i)
                pc:ChangeObjectPendant(BodyPoint.LeftHand, held[i], "Held" .. i, false, false)
            end
            pc:Dismount(BodyPoint.LeftHand, "")
            local hand = pc:GetMountPoint(BodyPoint.LeftHand)
            log("left hand keeps " .. hand.childCount .. " " .. tostring(held[3].transform.parent == hand))
            pc:Dismount(BodyPoint.RightWeapon, "Weapon")
            log("right weapon keeps " .. pc:GetMountPoint(BodyPoint.RightWeapon).childCount)
            log("pet parent " .. pet.Transform.parent.gameObject.name .. " scale " .. V(pet.Transform.localScale))
            pc:ChangeBaseObjectPendant(BodyPoint.Ground, pet, "Pet", true, true)
            log("pet on " .. pet.Transform.parent.gameObject.name .. " scale " .. V(pet.Transform.localScale))
            pc:Dismount(BodyPoint.Ground, "Pet")
            log("pet back " .. pet.Transform.parent.gameObject.name .. " scale " .. V(pet.Transform.localScale))
            local m = pc:GetMountPointTransform(BodyPoint.Head)
            local h = pc:GetMountPoint(BodyPoint.Head)
            log("head at " .. tostring(V(m.position) == V(h.position)) .. " " .. V(m.scale))
            skin:ChangeSkinCallback("Prefabs/Avatars/RigNoLeftWeapon.prefab", function()
                local hand = pc:GetMountPoint(BodyPoint.RightHand)
                local sword = hand:GetChild(hand.childCount - 1)
                log("after swap " .. sword.gameObject.name .. " on " .. hand.gameObject.name .. " at " .. V(hand.localPosition)
                    .. " offset " .. V(sword.localPosition) .. " scale " .. V(sword.localScale))
                local lost = pc:GetMountPointTransform(BodyPoint.LeftWeapon)
                log("lost point " .. V(lost.position) .. " " .. V(lost.scale))
            end, nil)
        end,
    }
    local step = 0
    hero:RegisterReadyCallBack(nil, function()
        log("hero ready")
        TimerProxy.SetLuaFuncOnTimer(function(id)
            step = step + 1
            if steps[step] then steps[step]() end
        end)
        TimerProxy.AddTimer(200, true)
    end)
    bare:RegisterReadyCallBack(nil, function() log("bare ready") end)
    pet:RegisterReadyCallBack(nil, function() log("pet ready") end)
    for _, o in ipairs({hero, pet, bare, plain}) do CSObjectMgr.AddSceneObject(o) end
    hero:BeginQueueLoad()
)";

// The script does the work and logs its findings; the test runs the client to the end and then
// checks the text and order of those lines. The hero's ready callback starts a repeating 200 ms
// timer whose ticks run the script's three steps in turn, so each step's mounts can be logged
// before the next one begins. The 90 frames have to cover loading, the three steps and the model
// swap.
TEST(PendantCommand, AScriptMountsTakesOffSwapsAndMountsAWorldObject) {
    fs::path root = PendantContent("flow", kPendants);
    // Starts at -1 so that a callback that never ran cannot pass for an empty pool.
    int parkedSwords = -1;
    // The pool is read from inside the run, while the client is still up. Each call overwrites the
    // last reading, so the value from the final one is what gets checked.
    clientrun::RunResult run = clientrun::RunPacked(
        root, 90, [&] { parkedSwords = GameWorld::PooledAssets::ParkedCount("Prefabs/Weapons/Sword.prefab"); });
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> lines;
    // Keeps the lines that begin with the script's mark and cuts off its six characters: "pend:
    // pet ready" becomes "pet ready".
    for (auto& e : run.log)
        if (e.message.rfind("pend: ", 0) == 0) lines.push_back(e.message.substr(6));
    std::ostringstream all;
    for (auto& l : lines) all << l << "\n";
    // Prints the whole transcript beside a failure below, since one missing line is hard to
    // explain without its neighbours.
    SCOPED_TRACE(all.str());
    // Gives the index of the first line that starts with the prefix, or -1 when there is none.
    // Comparing two indexes compares the order of events, and a repeated event is found at its
    // earliest line.
    auto at = [&](const std::string& prefix) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
        return it == lines.end() ? -1 : int(it - lines.begin());
    };
    // An index outside the list gives an empty string, so a transcript that ends early fails a
    // comparison instead of reading past the vector.
    auto get = [&](int i) { return i < 0 || i >= int(lines.size()) ? std::string() : lines[size_t(i)]; };
    auto line = [&](const std::string& prefix) { return get(at(prefix)); };
    // Ready once the default pendant is on; an object without pendants at once with its model.
    ASSERT_GE(at("hero ready"), 0);
    EXPECT_GE(at("bare ready"), 0);
    // The script registers this sword with AddDefaultPendant before it queues the hero for
    // loading, so its mount is part of becoming ready and its notice is expected ahead of the
    // ready line.
    EXPECT_LT(at("mounted hero RightHand Sword(Clone)"), at("hero ready"));
    // The first step asks for a default pendant on the head when the hero is already ready.
    // Refused means that nothing hangs there: the child count stays 0.
    EXPECT_EQ(line("head children"), "head children 0");
    // The hero has a pendant component, and its weapon point is a node directly under the hero.
    // The plain object has none, so its head point is the rig's own bone, found by name.
    EXPECT_EQ(line("object point"), "object point weapon_root_02 under hero");
    EXPECT_EQ(line("plain point"), "plain point Bip001 Head");
    // The second change on the same point and tag took the first off (back to the pool) before
    // asking for its own: it got that very copy back.
    int change = at("change again");
    // The checks below count on from this line, so there is no point in going on without it.
    ASSERT_GE(change, 0);
    // The prefix search returns the earliest mount on this point, which is the one from the first
    // step, before the change is repeated.
    std::string first = line("mounted hero RightWeapon Sword");
    // Without this stop, an empty line would make find return npos, and substr would throw on it.
    ASSERT_FALSE(first.empty());
    // Takes the text from the hash sign to the end, the instance id of the mounted transform. A
    // line ending in "#57" gives "#57", which the next two checks append to the text they expect.
    std::string id = first.substr(first.find('#'));
    // These are the two lines right after the marker, so nothing else may be logged between them.
    // The same id in both shows one copy going off and coming back on, where a fresh clone would
    // carry another id.
    EXPECT_EQ(get(change + 1), "dismounted hero RightWeapon Sword(Clone) " + id);
    EXPECT_EQ(get(change + 2), "mounted hero RightWeapon Sword(Clone) " + id);
    // An empty tag takes off all three; without autoFree they stay under the bone (beside the
    // rig's "Bip001 L Weapon").
    for (int i = 1; i <= 3; ++i) EXPECT_GE(at("dismounted hero LeftHand held" + std::to_string(i)), 0) << i;
    // The word true says that the third held node still has the hand bone as its parent after the
    // dismount.
    EXPECT_EQ(line("left hand keeps"), "left hand keeps 4 true");
    // This sword was mounted with autoFree, unlike the held nodes, so taking it off leaves no
    // child on the point.
    EXPECT_EQ(line("right weapon keeps"), "right weapon keeps 0");
    // A mounted world object comes back to its parent at its scale, with no Dismounted notice.
    EXPECT_EQ(line("pet parent"), "pet parent npc scale 1.50 1.50 1.50");
    // The pet was created at scale 1.5; while it hangs on the hero its local scale reads 1. The
    // lines before and after show the parent and scale that the dismount has to restore.
    EXPECT_EQ(line("pet on"), "pet on MountPoint Ground scale 1.00 1.00 1.00");
    EXPECT_EQ(line("pet back"), "pet back npc scale 1.50 1.50 1.50");
    // An index of -1 means that no such line exists in the transcript.
    EXPECT_EQ(at("dismounted hero Ground"), -1);
    // The text searched for speaks of something not having gone through PooledObjects; none of the
    // mounts and dismounts here may cause that message.
    EXPECT_EQ(run.Count("未通过PooledObjects"), 0);
    // The script compares the two positions as text rounded to two decimals, so tiny float
    // differences do not count.
    EXPECT_EQ(line("head at"), "head at true 1.00 1.00 1.00");
    // After the model change the default sword is on the new hand bone at its offset and scale.
    EXPECT_EQ(line("after swap"),
              "after swap Sword(Clone) on Bip001 R Hand at 0.35 0.10 0.00 offset 0.00 0.10 0.00 scale 2.00 2.00 2.00");
    // The new rig has no left weapon point, and the lookup answers with zeros. The zero scale
    // tells this apart from a point that was found, such as the head above with scale 1.
    EXPECT_EQ(line("lost point"), "lost point 0.00 0.00 0.00 0.00 0.00 0.00");
    // The hero's right hand still holds the default sword, so that one is not counted. The right
    // weapon point was filled twice but with the same copy, which makes the count 1 and not 2.
    EXPECT_EQ(parkedSwords, 1);  // the RightWeapon sword, taken off with autoFree
    EXPECT_EQ(run.Count("[Services] effects"), 0);  // the effect pool is made at start-up
    EXPECT_EQ(run.Count("[Services] avatars"), 0);
    fs::remove_all(root);
}

}  // namespace
