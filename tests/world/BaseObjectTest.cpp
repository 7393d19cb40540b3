/*
 * Drives BaseObject through its life: placement on a scene node, readiness, position and facing,
 * syncing, following, parking and destruction. An object holds its data position and direction
 * apart from its node's transform, and many checks here compare the two sides. Component slots
 * turn ready by hand through SetReady, but the object notices this only in Update, and following
 * moves it only in LateUpdate. Reset parks an object for reuse with its node kept, whereas Destroy
 * gives the node up and the object goes with it once pending destroys are processed.
 */
#include <cmath>

#include "WorldFixture.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Lifecycle.h"
#include "world/BaseObjectBehaviour.h"

namespace worldtest {
namespace {

using engine::Vector3;

// Each axis may differ by 1e-4 because values that pass through offsets, rotations and parent
// transforms pick up rounding. A failure is reported at the lines in here, so find the calling
// check from the test's name and the printed values.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(WorldFixture, InitializePlacesAnInactiveNodeUnderItsTypeAndReusesIt) {
    BaseObject* o = BaseObject::New();
    int called = 0;
    o->Initialize(7, 5, "npc", "guard", nullptr, Callback([&] { ++called; }));
    engine::GameObject* node = o->Graph();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name(), "guard");
    EXPECT_FALSE(node->activeSelf());
    EXPECT_EQ(node->layer(), 5);
    // The tree is the shared root "Objects", then one node per type name, then the object's own
    // node. The type node takes the layer passed to Initialize, here 5, just as the object's node
    // does.
    EXPECT_EQ(node->transform()->parent()->gameObject()->name(), "npc");
    EXPECT_EQ(node->transform()->parent()->gameObject()->layer(), 5);
    EXPECT_EQ(node->transform()->parent()->parent(), BaseObject::SceneParentNode());
    EXPECT_EQ(BaseObject::SceneParentNode()->gameObject()->name(), "Objects");
    EXPECT_NE(node->GetComponent<BaseObjectBehaviour>(), nullptr);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(o->InstanceID(), node->GetInstanceID());
    EXPECT_EQ(o->ToString(), "guard | " + std::to_string(node->GetInstanceID()));

    // A pooled object keeps its node: a second placement renames and re-parents it.
    o->Initialize(7, 6, "monster", "wolf", nullptr, nullptr);
    EXPECT_EQ(o->Graph(), node);
    EXPECT_EQ(node->name(), "wolf");
    EXPECT_EQ(node->transform()->parent()->gameObject()->name(), "monster");
    // Two children, because moving the object to "monster" leaves the now empty "npc" node in
    // place.
    EXPECT_EQ(BaseObject::SceneParentNode()->childCount(), 2);
}

TEST_F(WorldFixture, ReadinessNeedsEverySlotReadyAndAScriptCallbackAndComesOnce) {
    BaseObject* empty = Made();
    int emptyCalls = 0;
    // A script callback alone is not enough: with no slot filled the object stays unready, instead
    // of counting as ready because nothing is outstanding.
    empty->RegisterReadyCallBack(nullptr, Callback([&] { ++emptyCalls; }));
    empty->Update();
    EXPECT_FALSE(empty->IsObjectReady());  // no filled slot

    BaseObject* o = Made("npc", {ComponentType::MOVEMENT, ComponentType::SKIN});
    Slot(o, ComponentType::MOVEMENT)->SetReady(true);
    Slot(o, ComponentType::SKIN)->SetReady(true);
    o->Update();
    EXPECT_FALSE(o->IsObjectReady());  // no script callback yet

    // One slot is turned back so that the next Update has the script callback but lacks a ready
    // component, which separates the two conditions.
    Slot(o, ComponentType::MOVEMENT)->SetReady(false);
    int scriptCalls = 0, readyCalls = 0;
    o->RegisterReadyCallBack(nullptr, Callback([&] { ++scriptCalls; }));
    o->readyFunc = [&](BaseObject*) { ++readyCalls; };
    o->Update();
    EXPECT_FALSE(o->IsObjectReady());
    // Every slot is polled, even after one proved not ready.
    EXPECT_EQ(Slot(o, ComponentType::SKIN)->updates, 2);
    Slot(o, ComponentType::MOVEMENT)->SetReady(true);
    o->Update();
    // The second Update runs on an object that is already ready, so the counts of 1 below show
    // that neither callback repeats.
    o->Update();
    EXPECT_TRUE(o->IsObjectReady());
    EXPECT_EQ(scriptCalls, 1);
    EXPECT_EQ(readyCalls, 1);

    // Pooled and reused: still ready, no second callback.
    o->PrepareReuse();
    o->Reset();
    EXPECT_EQ(Slot(o, ComponentType::SKIN)->prepared, 1);
    EXPECT_EQ(Slot(o, ComponentType::SKIN)->resets, 1);
    EXPECT_TRUE(o->IsObjectReady());
    o->Update();
    EXPECT_EQ(scriptCalls, 1);
    // Both slots still show digit 2, so going through the pool did not clear their ready state.
    EXPECT_EQ(o->GetComponentsStatuses(), 22);

    // Removed objects are not updated.
    o->RemoveFlag = true;
    int before = Slot(o, ComponentType::SKIN)->updates;
    o->Update();
    EXPECT_EQ(Slot(o, ComponentType::SKIN)->updates, before);
}

TEST_F(WorldFixture, ComponentStatusesHaveOneDigitPerSlot) {
    BaseObject* o = Made("npc", {ComponentType::MOVEMENT, ComponentType::SKIN});
    Slot(o, ComponentType::MOVEMENT)->SetReady(true);
    // The digits are 0 for an empty slot, 1 for a filled one that is not ready and 2 for a ready
    // one. MOVEMENT is the units digit and SKIN the tens, so a ready MOVEMENT beside an unready
    // SKIN reads 12.
    EXPECT_EQ(o->GetComponentsStatuses(), 12);
    o->AttachComponent(BaseComponent::Create<TestComponent>(o, ComponentType::YINGZHI));
    // YINGZHI holds the sixth digit from the right; attached but not ready it adds 100000 to the
    // 12, and the empty slots between stay 0.
    EXPECT_EQ(o->GetComponentsStatuses(), 100012);
    EXPECT_THROW(BaseComponent::Create<TestComponent>(nullptr, ComponentType::SKIN), ArgumentError);
}

TEST_F(WorldFixture, DataPositionCarriesTheStandOffsetAndReportsChanges) {
    BaseObject* o = Made();
    o->StandOffsetY = 0.5f;
    std::vector<std::pair<Vector3, Vector3>> changes;
    o->PosChangeFunc = [&](BaseObject*, Vector3 a, Vector3 b) { changes.push_back({a, b}); };
    // Only the data side moves here. The node stays where it is until SetPosition, which writes
    // both.
    o->SetDataPosition({1, 2, 3});
    ExpectNear(o->DataPosition(), {1, 2, 3});
    EXPECT_EQ(o->DataPosChangeSequenceNo, 1);
    ASSERT_EQ(changes.size(), 1u);
    ExpectNear(changes[0].second, {1, 2, 3});
    // Position still reports the node (at the type node's origin), minus the offset.
    ExpectNear(o->Position(), {0, -0.5f, 0});
    o->SetPosition({4, 0, 4});
    // The node stands StandOffsetY above the logical position: y 0 goes in, 0.5 is stored on the
    // node, and Position subtracts it again to give 0.
    ExpectNear(o->GetTransform()->position(), {4, 0.5f, 4});
    ExpectNear(o->Position(), {4, 0, 4});
    ExpectNear(o->DataPosition(), {4, 0, 4});
    ExpectNear(changes.back().first, {1, 2, 3});
}

TEST_F(WorldFixture, FacingIgnoresVerticalAndTinyDirections) {
    BaseObject* o = Made();
    o->SetDataDirection({1, 0, 0});
    o->SetDirection({1, 0, 0});
    // The rejected directions are a purely vertical one, one whose flat length is only about 0.07,
    // and zero. None gives a usable heading, so both facings must keep their last value.
    const Vector3 rejected[] = {{0, 5, 0}, {0.05f, 0, 0.05f}, {0, 0, 0}};
    for (Vector3 v : rejected) {
        o->SetDirection(v);
        o->SetDataDirection(v);
        ExpectNear(o->Direction(), {1, 0, 0});
        ExpectNear(o->DataDirection(), {1, 0, 0});
    }
    // The vertical part is dropped but the rest is not normalized: {0, 3, 2} is stored as {0, 0,
    // 2}.
    o->SetDataDirection({0, 3, 2});
    ExpectNear(o->DataDirection(), {0, 0, 2});
    // Angles turn about y from +z towards +x, so 90 faces +x and -90 faces -x. SetAngle updates
    // the data direction and the node together.
    o->SetAngle(-90);
    ExpectNear(o->DataDirection(), {-1, 0, 0});
    ExpectNear(o->Direction(), {-1, 0, 0});
    EXPECT_NEAR(o->Angle(), -90, 1e-3f);
}

TEST_F(WorldFixture, PositionSyncStoresTheChainRootMovesItFirstAndRefusesCycles) {
    BaseObject* a = Made();
    BaseObject* b = Made();
    BaseObject* c = Made();
    std::vector<BaseObject*> order;
    for (BaseObject* o : {a, b, c}) o->PosChangeFunc = [&](BaseObject* x, Vector3, Vector3) { order.push_back(x); };
    EXPECT_TRUE(b->SetPosSyncTo(c));
    // b already syncs to c, so a stores c itself rather than b. Moving a therefore reports c and
    // then a, and b is not involved.
    EXPECT_TRUE(a->SetPosSyncTo(b));
    EXPECT_EQ(a->PosSyncTo(), c);
    a->SetDataPosition({1, 0, 1});
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], a);
    a->SetDataDirection({0, 0, -1});
    ExpectNear(c->DataDirection(), {0, 0, -1});

    // c -> a would close the ring a -> c -> a: refused and logged, nothing stored.
    EXPECT_FALSE(c->SetPosSyncTo(a));
    EXPECT_FALSE(c->SetPosSyncTo(b));
    EXPECT_FALSE(c->SetPosSyncTo(c));
    EXPECT_EQ(c->PosSyncTo(), nullptr);
    EXPECT_EQ(Logged("PosSyncTo: the sync chain"), 3u);
    order.clear();
    // Syncing runs one way: moving the root c reports c alone, although a and b point to it.
    c->SetDataPosition({2, 0, 2});
    EXPECT_EQ(order.size(), 1u);
}

TEST_F(WorldFixture, IncubationParksTheNodeWhileTheDataPositionMoves) {
    BaseObject* o = Made();
    o->StandOffsetY = 1;
    o->SetPosition({3, 0, 3});
    std::vector<std::pair<Vector3, Vector3>> changes;
    o->PosChangeFunc = [&](BaseObject*, Vector3 a, Vector3 b) { changes.push_back({a, b}); };
    o->SetIncubate(true);
    ExpectNear(o->GetTransform()->position(), BaseObject::notUsedPos());
    ASSERT_EQ(changes.size(), 1u);
    // Parking still reports a position change, but with equal old and new values, because the data
    // position has not moved.
    ExpectNear(changes[0].first, changes[0].second);
    o->SetPosition({5, 0, 5});
    ExpectNear(o->GetTransform()->position(), BaseObject::notUsedPos());
    // While parked, Position answers from the data side; reading the node would give the parking
    // place instead.
    ExpectNear(o->Position(), {5, 0, 5});
    o->SetIncubate(false);
    ExpectNear(o->GetTransform()->position(), {5, 1, 5});
}

TEST_F(WorldFixture, ReadyObjectsFollowAnObjectOrANodeAfterTheFrame) {
    BaseObject* leader = Made();
    BaseObject* o = Made("npc", {ComponentType::MOVEMENT});
    Slot(o, ComponentType::MOVEMENT)->SetReady(true);
    o->RegisterReadyCallBack(nullptr, Callback([] {}));
    o->Update();
    ASSERT_TRUE(o->IsObjectReady());
    leader->SetPosition({1, 0, 0});
    o->SetPosition({2, 0, 1});
    // The gap at this point, {2, 0, 1} minus {1, 0, 0} = {1, 0, 1}, is what following keeps. With
    // the leader at x 10 the object lands at {11, 0, 1}.
    o->SetFollowObject(leader);
    leader->SetPosition({10, 0, 0});
    leader->SetAngle(90);
    o->LateUpdate();
    ExpectNear(o->Position(), {11, 0, 1});
    ExpectNear(o->DataPosition(), {11, 0, 1});
    // The follower takes over the leader's angle, but the gap is not turned with it; a turned gap
    // would have put the object at z -1.
    EXPECT_NEAR(o->Angle(), 90, 1e-3f);

    engine::GameObject* node = engine::GameObject::Create("mount");
    node->transform()->set_position({20, 0, 0});
    // Following a node replaces following an object. The new gap is {11, 0, 1} minus {20, 0, 0} =
    // {-9, 0, 1}, so a node at x 30 puts the object at x 21.
    o->SetFollowTransform(node->transform());
    EXPECT_EQ(o->FollowObject(), nullptr);
    node->transform()->set_position({30, 0, 0});
    o->LateUpdate();
    ExpectNear(o->Position(), {21, 0, 1});
    engine::DestroyImmediate(node);
    o->LateUpdate();  // a node that is gone is not followed
    ExpectNear(o->Position(), {21, 0, 1});
}

TEST_F(WorldFixture, ResetParksAndDestroyShutsDownAndFrees) {
    BaseObject* o = Made("npc", {ComponentType::MOVEMENT});
    engine::GameObject* node = o->Graph();
    auto* collider = node->AddComponent<engine::BoxCollider>();
    Slot(o, ComponentType::MOVEMENT)->SetReady(true);
    o->SetIsBlongToLocalPlayer(true);
    o->RegisterReadyCallBack(nullptr, Callback([] {}));
    o->Update();
    EXPECT_FALSE(collider->enabled);  // the local player is not picked
    o->SetActive(true);
    // Both flags are raised first so that the checks after Reset prove they were cleared, not
    // merely never set.
    o->RemoveFlag = o->IsObjectScriptReady = true;
    o->Reset();
    EXPECT_TRUE(collider->enabled);
    EXPECT_FALSE(o->IsBlongToLocalPlayer());
    EXPECT_FALSE(o->RemoveFlag || o->IsObjectScriptReady || o->Active());
    EXPECT_FALSE(node->activeSelf());
    ExpectNear(node->transform()->position(), BaseObject::notUsedPos());

    // The component pointer is fetched before Destroy, because afterwards the slot answers null
    // and the shutdown count could not be reached through the object.
    TestComponent* c = Slot(o, ComponentType::MOVEMENT);
    // These references turn false once their target is destroyed, so the test can ask whether the
    // object and node still exist without touching freed memory.
    engine::Ref<BaseObject> ref(o);
    engine::Ref<engine::GameObject> nodeRef(node);
    size_t live = BaseObject::LiveCount();
    o->Destroy();
    EXPECT_EQ(c->shutdowns, 1);
    EXPECT_EQ(o->GetComponent(ComponentType::MOVEMENT), nullptr);
    EXPECT_EQ(o->GetTransform(), nullptr);
    EXPECT_TRUE(ref);  // the node goes at the end of the frame, and the object with it
    engine::Lifecycle::ProcessDestroys();
    EXPECT_FALSE(nodeRef);
    EXPECT_FALSE(ref);
    EXPECT_EQ(BaseObject::LiveCount(), live - 1);
}

class TestController : public CoreFoundation::VantorController {};

TEST_F(WorldFixture, ControllersNeedTheObjectsNode) {
    // New alone creates no node; that happens in Initialize. Attaching a controller before then
    // returns null and logs an error.
    BaseObject* bare = BaseObject::New();
    EXPECT_EQ(bare->AttchController<TestController>(), nullptr);
    EXPECT_EQ(Logged("E:BaseObject Graph is Null !!!"), 1u);
    BaseObject* o = Made();
    EXPECT_NE(o->AttchController<TestController>(), nullptr);
}

TEST_F(WorldFixture, LayerMasksOfUnknownNamesKeepBitThirtyOne) {
    engine::TagManager::SetLayerName(9, "Npc");
    engine::TagManager::SetLayerName(12, "Terrain");
    EXPECT_EQ(LayerHelper::Npc(), 1 << 9);
    EXPECT_EQ(LayerHelper::Terrain(), 1 << 12);
    EXPECT_EQ(LayerHelper::Default(), 1);
    // No layer is named for Distort, and the result equals that of layer -1: only the low five
    // bits of the layer number count, so -1 becomes bit 31, and 33 becomes bit 1, which is the
    // value 2.
    EXPECT_EQ(LayerHelper::Distort(), int32_t(0x80000000u));
    EXPECT_EQ(LayerHelper::MaskOfLayer(-1), int32_t(0x80000000u));
    EXPECT_EQ(LayerHelper::MaskOfLayer(33), 2);
}

}  // namespace
}  // namespace worldtest
