// The client command on packed content: a world object with a skin and a clip set becomes ready,
// idles, plays a one-shot clip, hears "start" and "complete" and idles again.
#include "ClientRunSupport.h"

#include <algorithm>

#include "avatar/animation/SimpleAnimation.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/PooledTemplateAssets.h"

#include <cstdio>

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The pelvis bobs between 1 and 1.2 while idle; the attack puts it down to 0.5.
const char* kIdleClip = R"({"format": "vantor-anim", "version": 1, "name": "idle", "wrapMode": "Loop", "length": 1,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 1], [0.5, 1.2], [1, 1]]}]})";
// Both keys hold 0.5, so the pose is flat over the whole clip and the lowest value sampled does
// not depend on which frame the probe catches. The length of 0.6 is what the event times are
// worked out from.
const char* kAttackClip =
    R"({"format": "vantor-anim", "version": 1, "name": "attack", "wrapMode": "Once", "length": 0.6,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 0.5], [0.6, 0.5]]}]})";

// OnUpdate is a small state machine that goes from "wait" to "attack" to "done", so a phase logs
// its lines once however many updates follow. ConditionId carries the id a clip was registered
// under: 0 is the idle clip and 3 the attack. Leaving 0 for 3 and coming back is how the script
// knows that the attack is over. The clips and callbacks are set up before BeginQueueLoad starts
// the loading.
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

// Two sources are checked against each other: the script's log tells which states and events it
// saw, and the probe reads the pelvis height to show that the clips really moved the model.
TEST(AnimationCommand, AWorldObjectIdlesPlaysAOneShotClipHearsItsEventsAndIdlesAgain) {
    fs::path root = fs::temp_directory_path() / ("vantor-anim-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    // startScene names the scene file copied below, without its folder or extension.
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    fs::copy_file(demo / "Assets/Prefabs/Avatars/Hero.prefab", content / "Assets/Prefabs/Avatars/Hero.prefab");
    fs::create_directories(content / "Resources/Materials");
    fs::copy_file(demo / "Resources/Materials/Hero.mat", content / "Resources/Materials/Hero.mat");
    // The script names this clip "Anims/Hero/idle.anim", relative to the Assets folder.
    Write(content / "Assets/Anims/Hero/idle.anim", kIdleClip);
    Write(content / "Assets/Anims/Hero/attack.anim", kAttackClip);
    Write(content / "Lua/Main.lua", kAnimMain);

    // Both start outside the range of the clips, so the first sample replaces them.
    float low = 100, high = -100;
    size_t clips = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 90, [&] {
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(700);
        engine::GameObject* node = o ? o->Graph() : nullptr;
        engine::Transform* pelvis = node ? node->transform()->Find("Bip001/Bip001 Pelvis") : nullptr;
        // The object and its bones turn up some frames into the run, and sampling waits for them.
        // Past this point o is not null either, since the pelvis was found through it.
        if (!pelvis) return;
        low = std::min(low, pelvis->localPosition().y);
        high = std::max(high, pelvis->localPosition().y);
        if (auto* a = dynamic_cast<avatar::SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION)))
            clips = a->ClipSetSize();
    });
    EXPECT_EQ(run.code, 0) << run.err;
    // The 7 comes from the table given with the callback, so this also shows that the table is
    // handed back.
    EXPECT_EQ(run.Count("anim: ready 7"), 1);
    EXPECT_EQ(run.Count("anim: object ready"), 1);
    EXPECT_EQ(run.Count("anim: idling on idle length 1"), 1);
    EXPECT_EQ(run.Count("anim: attack true"), 1);
    // Times are Time.time rounded to one decimal. A start at 0.3 puts the end of the clip at 0.9,
    // and "complete" is expected at 0.7, ahead of that end.
    EXPECT_EQ(run.Count("anim: event start 3 atk at 0.3"), 1);
    // Under 0.2 s before the end of the 0.6 s clip.
    EXPECT_EQ(run.Count("anim: event complete 3 atk at 0.7"), 1);
    // A clip that reached "complete" is not reported as stopped when idle takes over.
    EXPECT_EQ(run.Count("anim: event stop"), 0);
    EXPECT_EQ(run.Count("anim: idle again on idle"), 1);
    // Three AddClip calls leave two entries, because the third repeats the attack's path and ids.
    EXPECT_EQ(clips, 2u);
    // Both clips posed the model's own bone.
    EXPECT_NEAR(low, 0.5f, 0.05f);
    // Idle peaks at 1.2 in the middle of its loop; 1.1 leaves room for frames that miss the exact
    // peak.
    EXPECT_GT(high, 1.1f);
    fs::remove_all(root);
}

}  // namespace

namespace {

// Also the template for the c.anim and b.anim clips, which are made by swapping the quoted name
// "hit". That text has to stay in here exactly once for the swap to find the right place.
const char* kHitClip = R"({"format": "vantor-anim", "version": 1, "name": "hit", "wrapMode": "Once", "length": 0.5,
  "curves": [{"path": "Bip001", "property": "localPosition.x", "keys": [[0, 0], [0.5, 1]]}]})";

// Objects 700.. each show one case; every line the C++ side checks starts "case:".
const char* kCasesMain = R"(
    WorldInterface = {}
    ObjectInterface = {}
    local tick = 0
    function ObjectInterface.OnAnimationEvents(name, id, params)
        Debug.Log("case: event " .. name .. " " .. id .. " " .. params.tag .. " at " .. string.format("%.2f", Time.time))
    end
    function ObjectInterface.OnAnimationNotExist(instance, group, id)
        Debug.Log("case: missing " .. group .. " " .. id)
        return id == 9
    end
    local IDLE, ATTACK, HIT = "Anims/Hero/idle.anim", "Anims/Hero/attack.anim", "Anims/Hero/hit.anim"
    SkinComponent.EnabledAsyncAssetLoad = false
    local objs = {}
    local function make(id, withSkin)
        local o = CSObjectMgr.CreateSceneObject(id, "npc")
        o:Initialize(id, 0, "npc", "hero" .. id, nil, nil)
        if withSkin then o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, nil, nil)) end
        local a = SimpleAnimation.New(o, 1)
        a:AddClip(1, IDLE, 0, 0, false)
        a:AddClip(1, ATTACK, 3, 0, false)
        a:AddClip(1, HIT, 4, 0, false)
        a:SetController(1)
        o:AttachComponent(a)
        o.Active = true
        CSObjectMgr.AddSceneObject(o)
        objs[id] = a
        return a
    end
    local A = make(700, true)
    A:AddClip(1, "Anims/Hero/once.anim", 5, 0, false)
    A:AddClip(1, "Anims/Hero/once.anim", 5, 0, false)
    A:AddClip(1, "Anims/Hero/missing.anim", 6, 0, true)
    local B = make(701, false)
    local C = make(702, true)
    local D = make(703, true)
    local E = make(704, true)
    local F = make(705, true)
    local G = make(706, true)
    G:AddClip(1, ATTACK, 5, 0, false)
    local H = make(707, true)
    local I = make(708, true)
    local J = make(709, true)
    local K = make(710, true)
    -- "c[" and "bz" have one path hash.
    K:AddClip(1, "Anims/Hero/c.anim", 11, 0, false)
    K:AddClip(1, "Anims/Hero/b.anim", 12, 0, false)
    local L = make(711, true)
    local M = make(712, true)
    local hideAt, askedAt
    function WorldInterface.OnUpdate()
        tick = tick + 1
        if tick == 5 then
            -- Stop before start: the second play ends the first one's events.
            A:Play(3, 1, true, true, -1, {tag = "a1"})
            A:Play(4, 1, true, true, -1, {tag = "a2"})
            Debug.Log("case: B ready before skin " .. tostring(B.IsReady))
            B:OnSkinChanged()
            Debug.Log("case: B ready after skin " .. tostring(B.IsReady))
            C.MoveSpeed = 1
            C:Play(3, 1, true, true, -1, {tag = "c"})
            D:Play(3, 1, true, false, -1, {tag = "d"})
            -- A path known to fail: no load, and its play completes at once.
            E:AddClip(1, "Anims/Hero/missing.anim", 6, 0, false)
            Debug.Log("case: E failed play " .. tostring(E:Play(6, 1, true, true, -1, {tag = "e"})))
            F:SetPreloadAnimClipCallback(function() Debug.Log("case: F preloaded at tick " .. tick) end)
            Debug.Log("case: F preload " .. tostring(F:PreloadAnimClip(8)))
            G.ConditionId = 5
            Debug.Log("case: G condition " .. G.ConditionId .. " time " .. G:GetAnimTime())
            Debug.Log("case: H missing play " .. tostring(H:Play(9, 1, true, true, -1, {tag = "h"})) .. " on " .. H.ConditionId)
            I:Play(3, 1, true, false, -1, nil)
            SimpleAnimation.GlobalTimeScale = 2
            I:Blend(4, 1, 0)
            Debug.Log("case: I speeds " .. I.CurAnimState.speed .. " " .. I.CurAnimation:GetState("hit").speed)
            I:Play(0, 1, true, true, -1, nil)
            Debug.Log("case: I next play " .. I.CurAnimState.speed)
            SimpleAnimation.GlobalTimeScale = 1
            K:PlayWithoutFade(11, 1, true, false, false, nil)
            Debug.Log("case: K plays " .. K.CurAnimState.name)
            K:PlayWithoutFade(12, 1, true, false, false, nil)
            Debug.Log("case: K plays " .. K.CurAnimState.name)
            L.ServiceObject.Active = false
            Debug.Log("case: L off-screen play " .. tostring(L:Play(3, 1, true, true, -1, {tag = "l"})))
            askedAt = Time.time
            -- A load still under way when the clip set is cleared.
            M:AddClip(1, "Anims/Hero/late.anim", 13, 0, true)
            M:ClearClip()
            J:SetAnimTime(1.0)
            J:OnHideEnter()
            hideAt = Time.time
        elseif tick == 6 then
            H:AddClip(1, HIT, 9, 0, true)
            L.CurAnimation.enabled = false
            L.ServiceObject.Active = true
        elseif tick == 10 then
            Debug.Log("case: L waiting on " .. L.ConditionId)
            L:SetFirstAnimationPlayCallback(function()
                Debug.Log(string.format("case: L started %d at %.3f of its clip, asked %.3f ago", L.ConditionId,
                                        L:GetAnimTime(), Time.time - askedAt))
            end)
            L.CurAnimation.enabled = true
        elseif tick == 8 then
            Debug.Log("case: H now " .. H.ConditionId)
        elseif tick == 15 then
            Debug.Log("case: C still " .. C.ConditionId .. ", D still " .. D.ConditionId)
        elseif tick == 35 then
            J:OnHideExit()
            Debug.Log(string.format("case: J hidden %.3f then at %.3f", Time.time - hideAt, J:GetAnimTime()))
        end
    end
    GameApp.EnterGame()
)";

// Thirteen objects, 700 to 712, are driven by one script, mostly at its fifth update, so that a
// case can fail without upsetting the others. GlobalTimeScale is shared between them, which is why
// the script sets it to 2 and back to 1 within one update. The checks work on the log: lines that
// start with "case: " are gathered in order, and which event came first is read from their
// positions.
TEST(AnimationCommand, ScriptsSeeTheEdgesOfRegistrationPlaybackAndEvents) {
    fs::path root = fs::temp_directory_path() / ("vantor-anim-cases-" + std::to_string(::getpid()));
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
    // The same content as the attack but under a path of its own, so its reference count comes
    // from A's two registrations alone. late.anim is kept apart in the same way for M.
    // missing.anim is not written at all, which makes its load fail.
    Write(content / "Assets/Anims/Hero/once.anim", kAttackClip);
    Write(content / "Assets/Anims/Hero/hit.anim", kHitClip);
    Write(content / "Assets/Anims/Hero/late.anim", kHitClip);
    std::string c = kHitClip, b = kHitClip;
    // The 5 covers the three letters and both quotes. Under a hash that multiplies by 31, the two
    // names collide: "c[" gives 99 * 31 + 91 = 3160 and "bz" gives 98 * 31 + 122 = 3160.
    Write(content / "Assets/Anims/Hero/c.anim", c.replace(c.find("\"hit\""), 5, "\"c[\""));
    Write(content / "Assets/Anims/Hero/b.anim", b.replace(b.find("\"hit\""), 5, "\"bz\""));
    Write(content / "Lua/Main.lua", kCasesMain);

    // -1 stays if the asset is not found in any frame, which fails the checks below.
    int onceRefs = -1, lateRefs = -1;
    bool lateLoaded = false;
    clientrun::RunResult run = clientrun::RunPacked(root, 300, [&] {
        if (auto* info = GameWorld::PooledTemplateAssets::Find("Anims/Hero/once.anim")) onceRefs = info->refCount;
        if (auto* info = GameWorld::PooledTemplateAssets::Find("Anims/Hero/late.anim")) {
            // The count and the loaded flag are taken in the same frame. A count of 0 means
            // something only together with loaded, as it then belongs to a clip that did arrive.
            lateRefs = info->refCount;
            lateLoaded = info->loaded;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> lines;
    for (auto& e : run.log)
        if (e.message.rfind("case: ", 0) == 0) lines.push_back(e.message);
    // Counts whole lines that match exactly; starts counts by prefix, for lines that end in a
    // time.
    auto has = [&](const std::string& s) { return std::count(lines.begin(), lines.end(), s); };
    auto starts = [&](const std::string& s) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(s, 0) == 0; });
    };
    // Position of the first line with the prefix, or -1 if there is none, so a smaller index means
    // logged earlier.
    auto index = [&](const std::string& prefix) {
        auto it =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return it == lines.end() ? -1 : int(it - lines.begin());
    };
    // Registered twice, loaded (and referenced) once.
    EXPECT_EQ(onceRefs, 1);
    // "stop" for the first clip comes between its "start" and the second one's.
    int s1 = index("case: event start 3 a1"), stop = index("case: event stop 3 a1"),
        s2 = index("case: event start 4 a2");
    // s1 >= 0 is needed because a missing line gives -1, which would pass as earlier. The other
    // two are then covered, since they must be larger than s1.
    EXPECT_TRUE(s1 >= 0 && s1 < stop && stop < s2) << s1 << " " << stop << " " << s2;
    // A clip that was cut short gets "stop" in place of "complete".
    EXPECT_EQ(starts("case: event complete 3 a1"), 0);
    EXPECT_EQ(starts("case: event complete 4 a2"), 1);
    // Ready only once a skin is on, and at once then.
    EXPECT_EQ(has("case: B ready before skin false"), 1);
    EXPECT_EQ(has("case: B ready after skin true"), 1);
    // Moving: "complete" but no idle; auto idle off: held, "complete" only at its length.
    EXPECT_EQ(starts("case: event complete 3 c"), 1);
    // Read at the fifteenth update. Neither object has gone back to 0 by then: C because it is
    // moving, D because its play was asked for without auto idle.
    EXPECT_EQ(has("case: C still 3, D still 3"), 1);
    int dStart = index("case: event start 3 d"), dEnd = index("case: event complete 3 d");
    // The positions index into lines below, so a missing event has to end the test here.
    ASSERT_GE(dStart, 0);
    ASSERT_GE(dEnd, 0);
    // The time is the last word of the line, so everything after the last space is parsed.
    float t0 = std::stof(lines[size_t(dStart)].substr(lines[size_t(dStart)].rfind(' ') + 1));
    float t1 = std::stof(lines[size_t(dEnd)].substr(lines[size_t(dEnd)].rfind(' ') + 1));
    // With auto idle, "complete" may come ahead of the clip's end, as the first test shows.
    // Without it the full 0.6 s must pass; the upper bound allows for the event falling on the
    // next frame.
    EXPECT_GE(t1 - t0, 0.6f - 1e-3f);
    EXPECT_LT(t1 - t0, 0.7f);
    // A failed path: one error for the failed load, none for the second registration; completes at once.
    EXPECT_EQ(run.Count("*** PooledTemplateAssets.Load failed : Anims/Hero/missing.anim"), 1);
    EXPECT_EQ(has("case: E failed play true"), 1);
    // The script logs the result after Play returns, so an earlier event line means that the event
    // was raised inside the call.
    EXPECT_LT(index("case: event complete 6 e"), index("case: E failed play true"));
    // A preload the scripts answer false for is valid at once; the callback follows at the next update.
    EXPECT_EQ(has("case: missing 1 8"), 1);
    EXPECT_EQ(has("case: F preload true"), 1);
    EXPECT_EQ(starts("case: F preloaded at tick"), 1);
    EXPECT_EQ(has("case: G condition 5 time 0"), 1);
    // A missing clip the scripts will register waits, and plays once registered.
    EXPECT_EQ(has("case: H missing play true on 0"), 1);
    EXPECT_EQ(has("case: H now 9"), 1);
    EXPECT_EQ(starts("case: event start 9 h"), 1);
    // The global factor spares the running clip and the blend; the next play takes it.
    EXPECT_EQ(has("case: I speeds 1 1"), 1);
    EXPECT_EQ(has("case: I next play 2"), 1);
    // Hidden at 1.0 for a span: shown at 1.0 plus that span.
    int j = index("case: J hidden");
    ASSERT_GE(j, 0);
    float hidden = 0, at = 0;
    ASSERT_EQ(std::sscanf(lines[size_t(j)].c_str(), "case: J hidden %f then at %f", &hidden, &at), 2);
    EXPECT_GT(hidden, 2.5f);  // thirty updates of the scripts
    // If 3 s went by, the position reads 4.0. That is past the length of each clip J has, so the
    // time is not wrapped to the clip.
    EXPECT_NEAR(at, 1.0f + hidden, 1e-3f);
    // Two clip names of one hash are two clips.
    EXPECT_EQ(has("case: K plays c["), 1);
    EXPECT_EQ(has("case: K plays bz"), 1);
    // Off screen it waits; a play the engine refuses tells the scripts nothing, frame after frame,
    // until the clip starts once.
    EXPECT_EQ(has("case: L off-screen play true"), 1);
    // Two obstacles follow each other: the object is inactive at first, and when it is shown again
    // its animation component is disabled. The play stays pending through both, with 0 still
    // reported at the tenth update, until the script enables the component.
    EXPECT_EQ(has("case: L waiting on 0"), 1);
    // A one-shot auto-idle clip starts where it would be had it started when asked.
    int l = index("case: L started");
    ASSERT_GE(l, 0);
    int lid = 0;
    float clipAt = 0, ago = 0;
    // All three numbers must be read, or the comparisons below would use the zeros set above.
    ASSERT_EQ(std::sscanf(lines[size_t(l)].c_str(), "case: L started %d at %f of its clip, asked %f ago", &lid, &clipAt,
                          &ago),
              3);
    EXPECT_EQ(lid, 3);
    EXPECT_GT(ago, 0.4f);
    // If the play was asked for 0.5 s ago, the clip starts at 0.5 s and not at its beginning.
    EXPECT_NEAR(clipAt, ago, 1e-3f);
    // The attempts repeated while the component was disabled must not add start events of their
    // own.
    EXPECT_EQ(starts("case: event start 3 l"), 1);
    EXPECT_EQ(starts("case: event stop"), 1);  // A's alone
    // The late answer let go of its clip.
    EXPECT_TRUE(lateLoaded);
    // M cleared its clips while this one was loading, so nobody wants it when it arrives. The
    // reference taken for the load has to be given back then, or the asset would stay held.
    EXPECT_EQ(lateRefs, 0);
    fs::remove_all(root);
}

}  // namespace
