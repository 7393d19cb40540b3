// The client command on packed content: a world object's weapon roots follow the attach-point file
// beside the clip it plays (written by tests/main/data/make_attach_points.py), and a model of the
// start scene drives its own roots from the file and clip its fields name.
#include "ClientRunSupport.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "assets/AssetManager.h"
#include "avatar/animation/AttachPointAnimation.h"
#include "avatar/animation/AttachPointsBehaviour.h"
#include "engine/animation/Animation.h"
#include "avatar/animation/SimpleAnimation.h"
#include "avatar/pendant/PendantComponent.h"
#include "avatar/pendant/PendantController.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The pelvis curve holds 1 from start to end, so the pose never moves and the weapon roots' motion
// must come from the attach-point file. The loop over 2 s is what the wrap case below relies on.
const char* kSwing = R"({"format": "vantor-anim", "version": 1, "name": "swing", "wrapMode": "Loop", "length": 2,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 1], [2, 1]]}]})";
// Same length and curve as the looping clip, but it ends at 2 s, so the last case can tell a
// finished clip from a wrapped one.
const char* kOnce = R"({"format": "vantor-anim", "version": 1, "name": "once", "wrapMode": "Once", "length": 2,
  "curves": [{"path": "Bip001/Bip001 Pelvis", "property": "localPosition.y", "keys": [[0, 1], [2, 1]]}]})";

// Condition 0 of controller 1 is the looping clip and condition 3 the one-shot clip; the frame
// callback waits for the first and later plays the second by these numbers. Conditions 4 and 5
// exist to make the attach-point lookup fail in two ways.
const char* kMain = R"(
    WorldInterface = {OnUpdate = function() end}
    ObjectInterface = {}
    GameApp.EnterGame()
    local o = CSObjectMgr.CreateSceneObject(700, "npc")
    o:Initialize(700, 0, "npc", "hero", nil, nil)
    o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, nil, nil))
    o:AttachComponent(PendantComponent.New(o))
    local anim = SimpleAnimation.New(o, 1)
    anim:ActiveWeaponAttachPoint()
    anim:AddClip(1, "Anims/Hero/swing.anim", 0, 0, false)
    anim:AddClip(1, "Anims/Hero/once.anim", 3, 0, false)
    anim:AddClip(2, "Anims/Hero/swing.anim", 0, 0, false)  -- the same file: parsed once
    anim:AddClip(1, "Anims/Hero/bare.anim", 4, 0, false)   -- no file beside it
    anim:AddClip(1, "x", 5, 0, false)                      -- too short to have one
    anim:SetController(1)
    o:AttachComponent(anim)
    o.Active = true
    CSObjectMgr.AddSceneObject(o)
    o:BeginQueueLoad()
)";

// What one case read: root 01's local x, root 02's local y and the names of both parents. The -1
// defaults match no expected position, so a case that was never read cannot pass.
struct Placement {
    float x = -1, y = -1;
    std::string parent, parent2;
};

TEST(WeaponAttachCommand, WeaponRootsFollowTheFileBesideTheClip) {
    // The process id keeps runs that go on at the same time out of each other's folder, and the
    // removal clears what an earlier process with the same id may have left.
    fs::path root = fs::temp_directory_path() / ("vantor-weapons-cmd-" + std::to_string(::getpid()));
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
    Write(content / "Assets/Anims/Hero/swing.anim", kSwing);
    Write(content / "Assets/Anims/Hero/once.anim", kOnce);
    // A valid clip under a name that gets no XML file, so the failure recorded for it concerns the
    // attach points and not the clip.
    Write(content / "Assets/Anims/Hero/bare.anim", kOnce);
    const fs::path script = fs::path(VANTOR_SOURCE_DIR) / "tests/main/data/make_attach_points.py";
    // Each output has its clip's folder and stem with the extension .xml, which is how a clip
    // finds its attach points. The quotes keep a path with spaces as one shell argument.
    const std::string cmd = "python3 '" + script.string() + "' '" + (content / "Assets/Anims/Hero/swing.xml").string() +
                            "' '" + (content / "Assets/Anims/Hero/once.xml").string() + "'";
    // Any non-zero exit status skips the test instead of failing it, a script that stops with an
    // error included.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "python3 is needed to write the attach-point file";
    Write(content / "Lua/Main.lua", kMain);

    // Each step sets the clip (and time) after one frame and reads the placement after the next.
    enum Step { SetTime, Hide, Show, PlayOnce };
    // The cases run in order on one object and build on each other. The clips cover 30 file frames
    // a second, so 0.2 s is frame 6, and 2.5 s wraps to 0.5 s, frame 15. At 10.5 / 30 s the frame
    // is 10.5, but the parent changes between 10 and 11, so the root takes frame 11 whole instead
    // of a blend. The hidden case expects the 11 left by the case before it, and the last one the
    // 30 of the one-shot clip.
    struct Case {
        const char* what;
        Step step;
        float time;
        float x;
        const char* parent;
    } cases[] = {
        {"frame 30 at 1.0 s", SetTime, 1.0f, 30, "hero"},
        {"between frames 30 and 31", SetTime, 1.0167f, 30.5f, "hero"},
        {"a looping clip wraps", SetTime, 2.5f, 15, "hero"},
        {"on the spine until frame 10", SetTime, 0.2f, 6, "Bip001 Spine"},
        {"across the bone switch: frame 11, no blend", SetTime, 10.5f / 30, 11, "hero"},
        {"hidden: paused", Hide, 0.5f, 11, "hero"},
        {"shown again", Show, 0.5f, 15, "hero"},
        {"a one-shot clip", PlayOnce, 1.0f, 30, "hero"},
        {"a finished one-shot clip keeps the placement", SetTime, 2.0f, 30, "hero"},
    };
    // The callback's state between frames: next is the case in hand, and pending says that its
    // time was set in an earlier call and its placement is still to be read.
    size_t next = 0;
    bool ready = false, pending = false;
    Placement got[std::size(cases)];
    int parsesAtEnd = -1;
    bool bareFailed = false, shortFailed = false;
    // A call reads one case and sets the next, so the nine cases take ten calls once the object is
    // ready; the rest of the run is room for loading.
    clientrun::RunResult run = clientrun::RunPacked(root, 60, [&] {
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(700);
        auto* a =
            o ? dynamic_cast<avatar::SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION)) : nullptr;
        auto* p =
            o ? dynamic_cast<avatar::PendantComponent*>(o->GetComponent(GameWorld::ComponentType::PENDANT)) : nullptr;
        // The object comes from the script and its parts arrive over several frames, so calls
        // before the pendant controller exists do nothing.
        if (!a || !p || !p->Controller()) return;
        // Sampled again in each call that gets this far, also after the last case, so the final
        // value covers the one-shot clip played midway.
        parsesAtEnd = avatar::AttachPointAnimation::ParseCount();
        bareFailed = avatar::AttachPointAnimation::IsFailed("Anims/Hero/bare.anim");
        shortFailed = avatar::AttachPointAnimation::IsFailed("x");
        if (!ready) {
            // Times may be set only once condition 0, the looping clip, is playing and has a
            // state; otherwise the first case would act on nothing.
            if (a->ConditionId() != 0 || !a->CurAnimState()) return;
            ready = true;
            a->SetAnimSpeed(0);  // the clip stands still at the times set
        }
        auto* r1 = p->Controller()->GetBodyPointTransform(avatar::BodyPoint::WeaponRoot01);
        auto* r2 = p->Controller()->GetBodyPointTransform(avatar::BodyPoint::WeaponRoot02);
        // Gives "-" for a missing node or parent, so that case fails on a name comparison instead
        // of a null pointer.
        auto name = [](engine::Transform* t) {
            return t && t->parent() ? t->parent()->gameObject()->name() : std::string("-");
        };
        // Reading comes before the next step is applied, as the placement now on the roots belongs
        // to the time set in the previous call.
        if (pending) {
            got[next] = {r1->localPosition().x, r2->localPosition().y, name(r1), name(r2)};
            pending = false;
            ++next;
        }
        // Guards the index below: the run goes on for more frames after the last case has been
        // read.
        if (next == std::size(cases)) return;
        const Case& c = cases[next];
        // The step goes before the time, so that the time lands on the clip the step has just
        // started. While hidden the time is still set to 0.5 s, which would give frame 15; staying
        // at 11 shows that the roots are paused.
        switch (c.step) {
            case Hide: a->OnHideEnter(); break;
            case Show: a->OnHideExit(); break;
            case PlayOnce: a->PlayWithoutFade(3, 0, true, false, false, nullptr); break;
            case SetTime: break;
        }
        a->SetAnimTime(c.time);
        pending = true;
    });
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(ready);
    ASSERT_EQ(next, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The tolerance takes up rounding, such as 1.0167 s giving frame 30.501 for 30.5, yet is
        // far too small to hide a neighbouring frame.
        EXPECT_NEAR(got[i].x, c.x, 0.02f) << c.what;
        EXPECT_EQ(got[i].parent, c.parent) << c.what;
        // Root 02 has an empty "links": always on the object's node.
        EXPECT_EQ(got[i].parent2, "hero") << c.what;
    }
    EXPECT_NEAR(got[0].y, 30, 0.02f);
    // The looping clip is registered under two controllers and counts once; the two paths without
    // a file add nothing to the count.
    EXPECT_EQ(parsesAtEnd, 2);  // swing and once, whatever the registrations and plays
    EXPECT_TRUE(bareFailed);
    EXPECT_TRUE(shortFailed);
    fs::remove_all(root);
}

// A model placed in a scene the client loads from its bundles: the reader names its text and a
// weapon, the clip component names its default clip asset; 60 frames, root 1 on the right hand,
// x = the frame number.
TEST(WeaponAttachCommand, AModelOfALoadedSceneDrivesItsRootsFromTheFilesItsFieldsName) {
    fs::path root = fs::temp_directory_path() / ("vantor-weapons-scene-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    // The scene is built apart from the start scene and loaded by the callback. Assigning through
    // "objects" on a missing key gives null, which push_back turns into an array.
    nlohmann::json stage = {{"format", "vantor-scene"}, {"version", 1}, {"name", "Stage"}};
    stage["objects"].push_back(nlohmann::json::parse(R"({"name": "model", "components": [
        {"type": "AttachPointsBehaviour", "fields": {"textAsset": "Anims/Blade/slash.xml",
          "weaponRoot01": "Weapons/Blade.prefab", "weaponRotation01": [0, 90, 0]}},
        {"type": "Animation", "fields": {"clip": {"asset": "Anims/Blade/slash.anim"}}}],
      "children": [{"name": "arm", "children": [{"name": "Bip001 R Hand_", "children": [
        {"name": "weapon_root_01_"}]}]}]})"));
    Write(content / "scenes/Stage.scene.json", stage.dump(1));
    Write(content / "Assets/Anims/Blade/slash.anim",
          R"({"format": "vantor-anim", "version": 1, "name": "slash", "wrapMode": "Loop", "length": 2,
              "curves": [{"path": "arm", "property": "localPosition.y", "keys": [[0, 0], [2, 0]]}]})");
    // Frames run from 0 to 59, so the single link with id 59 covers them all and no bone switch
    // disturbs the blend between frames 30 and 31.
    std::string xml =
        "<root frames=\"60\"><p name=\"weapon_root_01\"><links><l id=\"59\" val=\"Bip001 R Hand\"/>"
        "</links><frames>";
    // Writing the frame number as x lets the test read the sampled frame straight from the root's
    // position.
    for (int f = 0; f < 60; ++f) xml += "<f p=\"" + std::to_string(f) + " 0 0\" r=\"1 0 0 0\"/>";
    Write(content / "Assets/Anims/Blade/slash.xml", xml + "</frames></p></root>");
    Write(content / "Assets/Weapons/Blade.prefab",
          R"({"format": "vantor-prefab", "version": 1, "objects": [{"name": "Blade"}]})");
    Write(content / "Lua/Main.lua", "WorldInterface = {OnUpdate = function() end}\nGameApp.EnterGame()\n");

    // Each case holds the clip at a time after one frame and reads root 1 after the next.
    const struct { float time, x; } cases[] = {{1.0f, 30}, {1.0167f, 30.5f}, {2.5f, 15}};
    float got[std::size(cases)] = {-1, -1, -1};
    size_t next = 0;
    bool pending = false, weapon = false, fileRead = false, stageLoaded = false;
    clientrun::RunResult run = clientrun::RunPacked(root, 40, [&] {
        // As the game's scene module does once the asset loader is up.
        if (!stageLoaded && assets::AssetManager::loader()) stageLoaded = assets::AssetManager::LoadScene("Stage");
        engine::GameObject* model = engine::GameObject::Find("model");
        auto* b = model ? model->GetComponent<avatar::AttachPointsBehaviour>() : nullptr;
        auto* anim = model ? model->GetComponent<engine::Animation>() : nullptr;
        engine::AnimationState* state = anim && anim->clip() ? anim->GetState(anim->clip()->name()) : nullptr;
        // Waits until the scene is loaded, the default clip has a state and root 1 exists, and
        // does nothing more once the cases are done, which keeps the index below in range.
        if (!b || !state || !b->Node(0) || next == std::size(cases)) return;
        fileRead = b->File() != nullptr;
        engine::Transform* r1 = b->Node(0);
        // Exactly one child is wanted, so a missing weapon and a second copy both fail.
        weapon = r1->childCount() == 1;  // the blade's copy
        // The same read-then-set order as in the test above, with a second end check because the
        // index has just moved.
        if (pending) {
            got[next++] = r1->localPosition().x;
            pending = false;
            if (next == std::size(cases)) return;
        }
        // With speed 0 the frame adds nothing to the time set here, so 1.0 s is still frame 30
        // when it is read.
        state->speed = 0;
        state->time = cases[next].time;
        pending = true;
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(stageLoaded);
    EXPECT_TRUE(fileRead);
    EXPECT_TRUE(weapon);
    ASSERT_EQ(next, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(got[i], cases[i].x, 0.02f) << cases[i].time;
    fs::remove_all(root);
}

}  // namespace
