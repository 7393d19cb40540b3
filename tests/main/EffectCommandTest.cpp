// The client command on packed content: a script plays pooled timeline effects on a world object
// through its effect component (mounted, on the ground, relative to the object, following it) and
// stops them back into the shared pool.
#include "ClientRunSupport.h"

#include <algorithm>
#include <sstream>

#include "assets/AssetSpawner.h"
#include "avatar/effect/EffectComponent.h"
#include "avatar/effect/EffectController.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// These paths are the pool's keys and must match LOOP and BURST in the script below.
constexpr const char* kLoop = "Prefabs/Effects/OwnerLoop.prefab";
constexpr const char* kBurst = "Prefabs/Effects/OwnerBurst.prefab";  // detaches itself at 0.3 s

// Builds a content tree under a temporary root and returns that root for RunPacked. Scene, rig and
// the two effects are copied from the demo, while settings and Main.lua are written here. The tag
// and the process id keep the directories of different runs apart, and leftovers at the same path
// are deleted first.
fs::path EffectContent(const std::string& tag, const std::string& main) {
    fs::path root = fs::temp_directory_path() / ("vantor-effect-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    // copy_file does not create parent directories, so each copy follows a create_directories for
    // its target.
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    fs::copy_file(demo / "Assets/Prefabs/Avatars/Rig.prefab", content / "Assets/Prefabs/Avatars/Rig.prefab");
    fs::create_directories(content / "Assets/Prefabs/Effects");
    for (const char* p : {"OwnerLoop.prefab", "OwnerBurst.prefab"})
        fs::copy_file(demo / "Assets/Prefabs/Effects" / p, content / "Assets/Prefabs/Effects" / p);
    Write(content / "Lua/Main.lua", main);
    return root;
}

// One step per frame once the hero is ready and the pool is built; every check logs "fx: ...".
const char* kEffects = R"(
    local function log(s) Debug.Log("fx: " .. s) end
    local function R(x)
        local y = math.floor(x * 100 + 0.5) / 100
        if y == 0 then y = 0 end  -- no "-0.00"
        return string.format("%.2f", y)
    end
    local function V(v) return R(v.x) .. " " .. R(v.y) .. " " .. R(v.z) end
    local LOOP = "Prefabs/Effects/OwnerLoop.prefab"
    local BURST = "Prefabs/Effects/OwnerBurst.prefab"
    local ALL = 4294967295
    local one = Vector3.New(1, 1, 1)
    local hero = CSObjectMgr.CreateSceneObject(801, "npc")
    hero:Initialize(801, 0, "npc", "hero", nil, nil)
    hero:AttachComponent(SkinComponent.New(hero, "Prefabs/Avatars/Rig.prefab", 1, nil, nil))
    hero:AttachComponent(PendantComponent.New(hero))
    local fx = EffectComponent.New(hero)
    hero:AttachComponent(fx)
    local ready, frame, ids, asked, seen = false, 0, {}, {}, {}
    local follow = {}
    local function watch(name, id)
        ids[name] = id
        asked[name] = frame
    end
    local steps = {}
    steps[1] = function()
        watch("mount", fx:MountEffect(LOOP, BodyPoint.RightHand, Vector3.New(0, 0.2, 0), Vector3.New(0, 90, 0), one, 1, ALL))
        watch("ground", fx:PlaceEffect(LOOP, BodyPoint.None, Vector3.New(1, 0, 2), Vector3.New(0, 0, 1), one, 1, false, ALL))
        log("ids " .. tostring(ids.mount > 0) .. " " .. tostring(ids.ground > ids.mount)
            .. " at once " .. tostring(fx:Get(ids.mount) == nil))
        log("empty " .. fx:PlaceEffect("", BodyPoint.None, Vector3.zero, Vector3.zero, one, 1, false, ALL))
    end
    steps[30] = function()
        local m, g = fx:Get(ids.mount), fx:Get(ids.ground)
        log("mount on " .. m.parent.gameObject.name .. " at " .. V(m.localPosition) .. " turned " .. V(m.localEulerAngles))
        log("ground under " .. g.parent.parent.gameObject.name .. " at " .. V(g.position) .. " facing " .. V(g.forward))
        log("owner " .. tostring(fx:GetVariableObject(ids.mount, "owner") == hero.Transform))
        log("set " .. tostring(fx:SetVariable(ids.mount, "power", 2.5)) .. " " .. fx:GetVariableFlt(ids.mount, "power")
            .. " int " .. fx:GetVariableInt(ids.mount, "power") .. " str '" .. fx:GetVariableString(ids.mount, "none") .. "'")
        hero.Transform.position = Vector3.New(5, 0, 0)
        hero.Transform.rotation = Quaternion.Euler(0, 90, 0)
        watch("rel", fx:PlaceEffect(LOOP, BodyPoint.None, Vector3.New(0, 0, 2), Vector3.zero, one, 1, true, ALL))
    end
    steps[40] = function()
        log("rel at " .. V(fx:Get(ids.rel).position))
        local m, g = fx:Get(ids.mount), fx:Get(ids.ground)
        follow.stopped = {m, g}
        log("stop " .. tostring(fx:StopEffect(ids.mount)) .. " " .. tostring(fx:StopEffect(ids.ground))
            .. " again " .. tostring(fx:StopEffect(ids.mount)))
        fx:StopEffect(ids.rel)
        for _, t in ipairs(follow.stopped) do
            log("back " .. t.parent.parent.gameObject.name .. " " .. tostring(t.gameObject.activeSelf))
        end
        hero.DataPosition = Vector3.zero
        watch("follow", fx:PlaceFollowEffect(LOOP, BodyPoint.None, Vector3.zero, Vector3.zero, one, 1, 0.5, false, false, ALL))
        watch("g1", fx:PlaceFollowEffect(LOOP, BodyPoint.None, Vector3.New(0, 0, 1), Vector3.zero, one, 1, 0, true, false, ALL))
        watch("g2", fx:PlaceFollowEffect(LOOP, BodyPoint.None, Vector3.New(0, 0, -1), Vector3.zero, one, 1, 0, true, false, ALL))
        fx:SetFollowEffectLookAt(ids.g1, Vector3.New(10, 5, 1))
        watch("burst", fx:PlaceEffectOnNode(BURST, hero.Transform, Vector3.New(0, 2, 0), Vector3.zero, one, 1, ALL))
    end
    steps[50] = function()
        log("g1 facing " .. V(fx:Get(ids.g1).forward))
        follow.start = Time.time
        follow.moves = 0
        follow.last = V(fx:Get(ids.follow).position)
        follow.small = fx:Get(ids.g2).position
    end
    local function update()
        frame = frame + 1
        for name, id in pairs(ids) do
            if not seen[name] and fx:Get(id) ~= nil then
                seen[name] = true
                log("placed " .. name .. " after " .. tostring(frame - asked[name] >= 1))
            end
        end
        if steps[frame] then steps[frame]() end
        local b = ids.burst and fx:Get(ids.burst)
        if b and not follow.bound then
            follow.bound = true
            log("burst on " .. b.parent.gameObject.name)
        end
        if b and not follow.detached and b.parent.parent.gameObject.name == "Grounds" then
            follow.detached = true
            log("burst detached to the ground of " .. b.parent.gameObject.name .. " at height " .. R(b.position.y))
        end
        if follow.start and not follow.done then
            local p = hero.DataPosition
            if frame % 2 == 0 then
                hero.DataPosition = Vector3.New(p.x + 0.1, 0, 0)
            else
                hero.DataPosition = Vector3.New(p.x + 0.01, 0, 0)  -- under 3 cm: the ground follows stay
            end
            follow.frames = (follow.frames or 0) + 1
            local now = V(fx:Get(ids.follow).position)
            if now ~= follow.last then follow.moves = follow.moves + 1 end
            follow.last = now
            if Time.time - follow.start >= 2 then
                follow.done = true
                log("follow moves " .. follow.moves .. " in " .. string.format("%.1f", Time.time - follow.start))
                log("follow frames " .. follow.frames)
                fx:StopAllEffect()
                log("after stop all " .. tostring(fx:Get(ids.follow) == nil))
            end
        end
    end
    WorldInterface = {OnUpdate = function() if ready then update() end end}
    GameApp.EnterGame()
    hero:RegisterReadyCallBack(nil, function()
        log("hero ready")
        hero.Active = true  -- shown: the node's controllers run
        ready = true
    end)
    CSObjectMgr.AddSceneObject(hero)
    hero:BeginQueueLoad()
)";

// The script waits until its hero is ready, then counts its own frames and acts at 1, 30, 40 and
// 50. The callback here builds the effect pool and watches how full it is. What the script saw
// comes back as "fx: " log lines, which are compared after the run together with the pool's last
// state.
TEST(EffectCommand, AScriptPlaysPooledEffectsOnAWorldObjectAndStopsThemBackIntoThePool) {
    fs::path root = EffectContent("flow", kEffects);
    bool pooled = false;
    // The -1 values remain if the pool was never found, so the checks at the end cannot pass by
    // accident.
    int picks = 0, usedAtEnd = -1, capacity = -1;
    // The follow phase ends about 110 script frames in (50 plus 2 s at 30 frames a second), so 260
    // frames leave room for loading the hero before it and for the pool to settle after it.
    clientrun::RunResult run = clientrun::RunPacked(root, 260, [&] {
        assets::AssetSpawner* sp = avatar::EffectController::Spawner();
        if (!sp) return;
        // Done once, in the first frame that has a spawner; later frames only read the pool.
        if (!pooled) {
            pooled = true;
            // Four are enough: the script never holds more than three loop effects at a time,
            // first mount, ground and rel, then, after stopping those, follow, g1 and g2.
            sp->Add(kLoop, 4);
            sp->Add(kBurst, 1);
            sp->Build();
            // Replaces the ground height lookup with a flat ground at height 0 and counts how
            // often it is asked.
            avatar::EffectComponent::SetPickY([&picks](float, float, float) {
                ++picks;
                return 0.0f;
            });
        }
        if (auto* pool = sp->GetPool(kLoop)) {
            capacity = pool->Capacity();
            // Counted from zero each frame, so what remains after the run is the state of the last
            // frame that had the pool.
            usedAtEnd = 0;
            for (auto& item : pool->items()) usedAtEnd += item.used;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> lines;
    // Keeps only the script's own lines and cuts off the four characters of "fx: ".
    for (auto& e : run.log)
        if (e.message.rfind("fx: ", 0) == 0) lines.push_back(e.message.substr(4));
    std::ostringstream all;
    for (auto& l : lines) all << l << "\n";
    // Prints all the script's lines with any check that fails below, since one missing step
    // usually explains the later ones.
    SCOPED_TRACE(all.str());
    // Returns the first line that begins with the prefix, or an empty string if there is none, so
    // a missing line fails its comparison. As the first match wins, a prefix must be long enough
    // to tell lines apart, such as "burst on" and "burst detached".
    auto line = [&](const std::string& prefix) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
        return it == lines.end() ? std::string() : *it;
    };
    // Both ids are positive and the second is larger than the first, yet Get still returns nil
    // right after the calls: the id is handed out before the effect is there.
    EXPECT_EQ(line("ids"), "ids true true at once true");
    // An empty path yields -1 in place of an id, and the warning is logged once.
    EXPECT_EQ(line("empty"), "empty -1");
    EXPECT_EQ(run.Count("You are trying to play a empty effect. it will be ignored."), 1);
    // "after true" means at least one script frame passed between asking for the effect and first
    // getting it.
    for (const char* name : {"mount", "ground", "rel", "follow", "g1", "g2", "burst"})
        EXPECT_EQ(line(std::string("placed ") + name + " "), std::string("placed ") + name + " after true");
    // Offset and angles are local to the hand's node, so they come back just as they were passed
    // to MountEffect.
    EXPECT_EQ(line("mount on"), "mount on Bip001 R Hand at 0.00 0.20 0.00 turned 0.00 90.00 0.00");
    EXPECT_EQ(line("ground under"), "ground under Grounds at 1.00 0.00 2.00 facing 0.00 0.00 1.00");
    EXPECT_EQ(line("owner"), "owner true");
    // The power set as 2.5 reads back as a float, while reading the same name as an integer gives
    // 0: the value is not converted between kinds.
    EXPECT_EQ(line("set"), "set true 2.5 int 0 str ''");
    // The hero stands at (5, 0, 0), turned 90 degrees about the vertical axis, so the offset (0,
    // 0, 2) points along x as (2, 0, 0) and the sum is 7.
    EXPECT_EQ(line("rel at"), "rel at 7.00 0.00 0.00");
    // A second stop with the same id returns false, as the first one already gave the effect up.
    EXPECT_EQ(line("stop"), "stop true true again false");
    // The script logs this for mount and ground only, hence two: each is inactive again and sits
    // two levels below Pools.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "back Pools false"), 2);
    // g1 is placed at (0, 0, 1) and told to look at (10, 5, 1). The difference is (10, 5, 0), and
    // the expected facing has no height in it, so the effect turns but does not tilt.
    EXPECT_EQ(line("g1 facing"), "g1 facing 1.00 0.00 0.00");
    // The timeline's detach item moves the bound effect to the object's ground node, in place.
    EXPECT_EQ(line("burst on"), "burst on hero");
    // The burst was placed 2 above the hero and must keep that height when its parent changes.
    EXPECT_EQ(line("burst detached"), "burst detached to the ground of hero at height 2.00");
    // Every 0.5 s at most, over 2 s of an object moving every frame.
    std::string moves = line("follow moves");
    // Has to end the test: substr(13) on an empty string would throw. The 13 is the length of
    // "follow moves ", and stoi stops at the space after the number.
    ASSERT_FALSE(moves.empty());
    int n = std::stoi(moves.substr(13));
    // One move per 0.5 s makes four in 2 s; one more or less depends on where in an interval the
    // counting begins.
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 5);
    EXPECT_EQ(line("after stop all"), "after stop all true");
    // Two ground follows share one height per step.
    std::string frames = line("follow frames");
    ASSERT_FALSE(frames.empty());
    // "follow frames " is 14 characters long, and the rest of the line is the number.
    int steps = std::stoi(frames.substr(14));
    // The script counts steps from its frame 50 on, while the ground follows exist from frame 40,
    // so the two counts may differ slightly at the ends.
    EXPECT_GE(picks, steps - 2);
    EXPECT_LE(picks, steps + 2);
    // After StopAllEffect each loop effect must be marked free again in the pool.
    EXPECT_EQ(usedAtEnd, 0);
    // Still the size it was built with, so the pool did not grow to serve the script.
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(run.Count("effects (effect pool"), 0);
    EXPECT_EQ(run.Count("effects (frame step)"), 0);
}

}  // namespace
