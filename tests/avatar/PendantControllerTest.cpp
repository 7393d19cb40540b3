// Body points and the pendant controller on the demo rigs: names, custom points, mounting and
// keeping mounted nodes on the right bone across a model swap announced by the skin controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "avatar/pendant/PendantController.h"
#include "avatar/skin/SkinController.h"
#include "engine/assets/SceneFile.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"

namespace {

using namespace vantor;
using avatar::BodyPoint;
using avatar::PendantController;
using CoreFoundation::VantorController;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

// Two points count as equal when the straight-line distance between them is under 1e-4, which
// absorbs the float rounding left by world-to-local conversions. An offset of 0.1, as the sword
// test uses, is a thousand times larger and so still shows.
bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; }

// Gives a test a fresh scene and one node that carries both controllers. Skin puts a model on the
// node, the pendant controller resolves body points against that node, and the checks read
// transforms, pendant lists and captured log lines.
class Pendants : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::CreateScene("Pendants");
        log = std::make_shared<testsupport::CaptureLog>();
        // The capture handler goes in before InitStatic and before the controllers are attached,
        // so whatever they log on the way up lands in the list that Logged searches.
        CoreFoundation::Log::SetLogHandler(log);
        PendantController::InitStatic();
        node = GameObject::Create("obj");
        skins = VantorController::AttachController<avatar::SkinController>(node);
        pendants = VantorController::AttachController<PendantController>(node);
    }
    void TearDown() override {
        // Rig collects the prefab templates here. They are separate objects from the copies given
        // to the skin controller, so a model swap does not remove them and the fixture destroys
        // them itself.
        for (GameObject* t : templates) engine::DestroyImmediate(t);
    }

    // A copy of a demo rig ("Rig" or "RigNoLeftWeapon").
    GameObject* Rig(const std::string& name) {
        // The environment variable wins over the path compiled in, so the binary can be run
        // against another source tree. For "Rig" the file read is
        // content/demo/Assets/Prefabs/Avatars/Rig.prefab below that root.
        const char* src = std::getenv("VANTOR_SOURCE_DIR");
        GameObject* tpl = engine::SceneFile::ReadPrefab(std::string(src ? src : VANTOR_SOURCE_DIR) +
                                                        "/content/demo/Assets/Prefabs/Avatars/" + name + ".prefab");
        templates.push_back(tpl);
        return engine::Instantiate(tpl);
    }
    // Searches below the node afresh on every call. After a swap it therefore answers with the new
    // model's bone, while a pointer kept from before the swap refers to a bone of the old one.
    Transform* Bone(const char* name) { return CoreFoundation::UObjectHelper::FindInChildren(node->transform(), name); }
    Transform* Pendant(const std::string& name) { return GameObject::Create(name)->transform(); }
    // Compares whole lines, including the leading letter that marks the kind of message, such as
    // "W:" for a warning. A change of wording in a message makes the count 0 rather than an error.
    int Logged(const std::string& line) const { return int(std::count(log->lines.begin(), log->lines.end(), line)); }

    GameObject* node = nullptr;
    std::shared_ptr<avatar::SkinController> skins;
    std::shared_ptr<PendantController> pendants;
    std::vector<GameObject*> templates;
    std::shared_ptr<testsupport::CaptureLog> log;
};

TEST_F(Pendants, NamesMapToBodyPointsAndTheEnumerationCarriesItsAliases) {
    struct Case {
        const char* name;
        BodyPoint point;
    } cases[] = {{"Bip001 Head", BodyPoint::Head},
                 {"Bip001", BodyPoint::Hips},
                 {"Bip001 R Weapon", BodyPoint::RightWeapon},
                 {"MountPoint Camera", BodyPoint::Camera},
                 {"weapon_root_03", BodyPoint::WeaponRoot03},
                 {"", BodyPoint::None},
                 {"Bip001 Tail", BodyPoint::None},
                 {"bip001 head", BodyPoint::None}};
    // The lookup is exact and case-sensitive: "bip001 head" differs from "Bip001 Head" in one
    // letter and gives None, the same answer as an empty or unknown name.
    for (const Case& c : cases) EXPECT_EQ(PendantController::GetBodyPointFromName(c.name), c.point) << c.name;
    // One entry for each point from 0 to 21. None is -1 and Max is 22, so neither has names.
    EXPECT_EQ(PendantController::MountPointNames().size(), 22u);
    EXPECT_EQ(PendantController::MountPointNames().at(BodyPoint::Origin),
              std::vector<std::string>{"MountPoint Origin"});

    const engine::TypeInfo* e = engine::TypeRegistry::Instance().Find("BodyPoint");
    ASSERT_TRUE(e);
    // The 30 constants are None, the 22 points, and seven range helpers: CustomPointBegin,
    // WeaponRootBegin, WeaponRootEnd, CustomPointEnd, Max, WeaponRootNum and CustomPointNum. A new
    // point changes this count as well as the values below.
    EXPECT_EQ(e->constants.size(), 30u);
    struct Alias {
        const char* name;
        int value;
    } aliases[] = {{"None", -1},
                   {"WeaponRoot06", 21},
                   {"CustomPointBegin", 15},
                   {"WeaponRootBegin", 16},
                   {"WeaponRootEnd", 21},
                   {"CustomPointEnd", 21},
                   {"Max", 22},
                   {"WeaponRootNum", 6},
                   {"CustomPointNum", 7}};
    for (const Alias& a : aliases) {
        auto it = std::find_if(e->constants.begin(), e->constants.end(), [&](auto& k) { return k.name == a.name; });
        // Must be an ASSERT, since the next line dereferences the iterator. The expected values
        // tie together: weapon roots 16 to 21 give 6, and custom points 15 to 21 give 7.
        ASSERT_NE(it, e->constants.end()) << a.name;
        EXPECT_EQ(it->value.AsInt(), a.value) << a.name;
    }
}

TEST_F(Pendants, CustomPointsAreMadeOnceUnderTheNodeAtIdentity) {
    skins->Skin(Rig("Rig"), nullptr, false);
    Transform* root3 = pendants->GetBodyPointTransform(BodyPoint::WeaponRoot03);
    ASSERT_TRUE(root3);
    EXPECT_EQ(root3->gameObject()->name(), "weapon_root_03");
    // The point hangs on the node and not inside the model, so replacing the model's children
    // leaves it in place. The second request further down must return this same transform, not a
    // twin.
    EXPECT_EQ(root3->parent(), node->transform());
    EXPECT_TRUE(Near(root3->localPosition(), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(root3->localScale(), Vector3(1, 1, 1)));
    EXPECT_EQ(pendants->GetBodyPointTransform(BodyPoint::WeaponRoot03), root3);
    // Model points come from the model; outside 0 to 21 there is none.
    EXPECT_EQ(pendants->GetBodyPointTransform(BodyPoint::Head), Bone("Bip001 Head"));
    EXPECT_EQ(pendants->GetBodyPointTransform(BodyPoint::None), nullptr);
    // 22 is the value of Max, the first one past the last point, so this checks the upper edge as
    // None checks the lower one.
    EXPECT_EQ(pendants->GetBodyPointTransform(BodyPoint(22)), nullptr);
}

TEST_F(Pendants, AFailedMountIsLoggedAndChangesNoList) {
    skins->Skin(Rig("RigNoLeftWeapon"), nullptr, false);
    Transform* holder = Pendant("holder");
    Transform* p = Pendant("p");
    p->SetParent(holder, false);
    // Created outside the scene to play the part of an asset. The test destroys it at the end,
    // because it belongs to no scene object that would take it along.
    GameObject* asset = GameObject::CreateDetached("asset");
    // Three calls, each refused for a different reason: no point, a pendant that is an asset, and
    // a bone the rig lacks. Each reason has its own log line, expected exactly once.
    pendants->Mount(BodyPoint::None, p, "Weapon");
    pendants->Mount(BodyPoint::RightHand, asset->transform(), "Weapon");
    pendants->Mount(BodyPoint::LeftWeapon, p, "Weapon");
    EXPECT_EQ(Logged("X:Pendant can not mount to none point."), 1);
    EXPECT_EQ(Logged("X:The pendant can not be an asset."), 1);
    EXPECT_EQ(Logged("W:Mount pendant failed,LeftWeapon point can not be found in the list:: Bip001 L Weapon"), 1);
    EXPECT_EQ(p->parent(), holder);
    // Goes through the custom points too, so a refused mount that still recorded its pendant at
    // any point would show up here.
    for (int i = 0; i < avatar::kBodyPointCount; ++i) EXPECT_TRUE(pendants->Pendants(BodyPoint(i)).empty()) << i;
    engine::DestroyImmediate(asset);
}

// Counts the child notices of the node.
struct ChildProbe : VantorController {
    std::vector<std::string> seen;
    void OnChildAdded(Transform* t) override { seen.push_back("+" + t->gameObject()->name()); }
    // The removal notice may carry a null transform, which is recorded as "-?" instead of being
    // dereferenced.
    void OnChildRemoved(Transform* t) override { seen.push_back("-" + (t ? t->gameObject()->name() : "?")); }
};

TEST_F(Pendants, MountNormalizesUnderTheBodyNodeAndDismountForgetsWithoutMoving) {
    skins->Skin(Rig("Rig"), nullptr, false);
    // Attached after the model is in place, so the recorded sequence covers the mounts and
    // dismounts that follow.
    auto probe = VantorController::AttachController<ChildProbe>(node);
    Transform* a = Pendant("a");
    // Position and scale start far from the defaults; otherwise the checks for zero and one would
    // pass even if mounting left them alone.
    a->set_localPosition(Vector3(5, 5, 5));
    a->set_localScale(Vector3(3, 3, 3));
    pendants->Mount(BodyPoint::Head, a, "Weapon");
    // The second mount moves the transform to the hand but keeps its entry at the head, so the
    // pendant is now listed at two points.
    pendants->Mount(BodyPoint::RightHand, a, "Wing");
    EXPECT_EQ(a->parent(), Bone("Bip001 R Hand"));
    EXPECT_TRUE(Near(a->localPosition(), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(a->localScale(), Vector3(1, 1, 1)));
    Transform* b = Pendant("b");
    pendants->Mount(BodyPoint::Head, b, "Weapon");
    // Taken off at every point it hangs on, left where it is.
    pendants->Dismount(a);
    EXPECT_EQ(a->parent(), Bone("Bip001 R Hand"));
    EXPECT_TRUE(pendants->Pendants(BodyPoint::RightHand).empty());
    ASSERT_EQ(pendants->Pendants(BodyPoint::Head).size(), 1u);
    pendants->DismountAll();
    EXPECT_TRUE(pendants->Pendants(BodyPoint::Head).empty());
    EXPECT_EQ(b->parent(), Bone("Bip001 Head"));
    // The notices follow list entries, not real parent changes. Dismounting "a" gives "-a" twice,
    // once for the head and once for the hand, though it keeps its parent throughout.
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"+a", "+a", "+b", "-a", "-a", "-b"}));
}

TEST_F(Pendants, ASwapKeepsPendantsOnTheSameNamedBoneAndDestroysThoseAtALostOne) {
    skins->Skin(Rig("Rig"), nullptr, false);
    Transform* sword = Pendant("sword");
    pendants->Mount(BodyPoint::RightHand, sword, "Weapon");
    // Set after Mount, which resets the local position to zero. The offset then proves that a swap
    // carries the pendant over without normalizing it again.
    sword->set_localPosition(Vector3(0, 0.1f, 0));
    // Ref turns false once its object is destroyed. These two are expected to go, and a raw
    // pointer could not be tested for that afterwards.
    engine::Ref<Transform> shield = Pendant("shield");
    engine::Ref<Transform> glow = Pendant("glow");
    pendants->Mount(BodyPoint::LeftWeapon, shield.get(), "Weapon");
    pendants->Mount(BodyPoint::LeftWeapon, glow.get(), "Effect");
    Transform* hat = Pendant("hat");
    pendants->Mount(BodyPoint::Head, hat, "Hat");
    Transform* gone = Pendant("gone");
    pendants->Mount(BodyPoint::Head, gone, "Hat");
    // Destroyed without a Dismount, so the head's list still has its entry when the swap comes.
    // The swap has to drop it and keep the hat.
    engine::DestroyImmediate(gone->gameObject());
    // A custom point something hung under a bone of the outgoing model.
    Transform* root1 = pendants->GetBodyPointTransform(BodyPoint::WeaponRoot01);
    // Keeps the world position while hanging the point inside the outgoing model. Unless the
    // controller moves it out before that model's children are destroyed, the point and the blade
    // on it would be lost.
    root1->SetParent(Bone("Bip001 L Hand"), true);
    const Vector3 rootAt = root1->position();
    Transform* blade = Pendant("blade");
    pendants->Mount(BodyPoint::WeaponRoot01, blade, "Weapon");

    skins->Skin(Rig("RigNoLeftWeapon"), nullptr, false);  // the old model's children are destroyed
    // Carries out destruction that was put off to the end of a frame, so the Refs tested below
    // show the final state.
    engine::Lifecycle::ProcessDestroys();

    Transform* hand = Bone("Bip001 R Hand");
    ASSERT_TRUE(hand);
    EXPECT_EQ(sword->parent(), hand);
    EXPECT_TRUE(Near(sword->localPosition(), Vector3(0, 0.1f, 0)));
    EXPECT_TRUE(Near(sword->position(), hand->TransformPoint(Vector3(0, 0.1f, 0))));
    EXPECT_EQ(hat->parent(), Bone("Bip001 Head"));
    ASSERT_EQ(pendants->Pendants(BodyPoint::Head).size(), 1u);  // the destroyed one was dropped
    // The lost bone's pendants went; the effect through the effect-stop service.
    EXPECT_TRUE(pendants->Pendants(BodyPoint::LeftWeapon).empty());
    EXPECT_FALSE(shield);
    EXPECT_FALSE(glow);
    EXPECT_EQ(Logged("I:[Services] effects (stopping effects at a lost body point) is not built yet: StopLostEffect "
                     "does nothing"),
              1);
    // The custom point survived under the node where it stood, and keeps its pendant.
    ASSERT_TRUE(engine::Ref<Transform>(root1));
    EXPECT_EQ(root1->parent(), node->transform());
    EXPECT_TRUE(Near(root1->position(), rootAt));
    EXPECT_EQ(pendants->GetBodyPointTransform(BodyPoint::WeaponRoot01), root1);
    EXPECT_EQ(blade->parent(), root1);
}

// Stands for the effect layer: takes the instance instead of having it destroyed.
struct KeepEffects : avatar::IPendantEffectStop {
    std::vector<Transform*> got;
    void StopLostEffect(Transform* effect) override { got.push_back(effect); }
};

TEST_F(Pendants, EffectsAtALostBoneGoToTheInstalledEffectStop) {
    KeepEffects fx;
    // The controller holds a plain pointer to a local object, so it must be cleared before the
    // test returns. An ASSERT added in between could leave early and skip that.
    PendantController::InstallEffectStop(&fx);
    skins->Skin(Rig("Rig"), nullptr, false);
    engine::Ref<Transform> glow = Pendant("glow");
    pendants->Mount(BodyPoint::LeftWeapon, glow.get(), "Effect");
    skins->Skin(Rig("RigNoLeftWeapon"), nullptr, false);
    EXPECT_EQ(fx.got, std::vector<Transform*>{glow.get()});
    EXPECT_TRUE(glow);
    EXPECT_TRUE(pendants->Pendants(BodyPoint::LeftWeapon).empty());
    PendantController::InstallEffectStop(nullptr);
}

}  // namespace
