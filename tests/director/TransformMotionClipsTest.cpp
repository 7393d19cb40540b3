// The transform items on an actor group's target "Mover" (under "Base" at (10, 0, 0)): exact ends,
// clips of no length, spaces, additive steps by the player's delta, aiming, re-parenting and
// the restore of each; without a target nothing moves and nothing fails.
#include "ItemsFixture.h"

#include "director/items/TransformMotionClips.h"
#include "engine/render/Material.h"

namespace directortest {
namespace {

using engine::Quaternion;
using engine::Vector3;

// The ids are what the items refer to: 50 is the actor, 51 its transform and 61 the transform of
// "Mark". Mover stands at (10, 0, 1) in the world, so Mark is 4 units straight ahead of it along
// +Z.
const char* kBase = R"({"id": 48, "name": "Base", "transform": {"id": 49, "position": [10, 0, 0]}, "children": [
      {"id": 50, "name": "Mover", "transform": {"id": 51, "position": [0, 0, 1]}}]},
    {"id": 60, "name": "Mark", "transform": {"id": 61, "position": [10, 0, 5]}})";

void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
// A quaternion and its negation describe the same rotation, hence the absolute value. For unit
// quaternions the dot product is the cosine of half the angle between them, so the limit of 1 -
// 1e-5 accepts a difference of about half a degree.
void ExpectSame(Quaternion a, Quaternion b) { EXPECT_GT(std::fabs(Quaternion::Dot(a, b)), 1 - 1e-5f); }

class MotionTest : public ItemsFixture {
protected:
    // Each call looks up `mover` again, because a new load brings a new Mover. Without a target
    // the actor agent is an empty object, while Mover itself still exists and can be checked.
    DirectorPlayer* LoadMotion(const std::string& items, bool withTarget = true) {
        TimelineText t;
        t.actorAgent = withTarget ? R"({"uObject": {"ref": 50}})" : "{}";
        t.actorItems = items;
        t.nodes = kBase;
        DirectorPlayer* p = Load(t);
        mover = Node("Base/Mover")->transform();
        return p;
    }
    engine::Transform* mover = nullptr;
};

TEST_F(MotionTest, ClipsEndExactlyAtTheCurvesEndInTheirSpaceAndRestore) {
    // Base is not rotated or scaled, so world is local plus (10, 0, 0). The world move to x = 1
    // therefore ends at local x = 1 - 10 = -9. The overshoot starts at z = 1 and aims at 3 with a
    // curve end of 2, giving 1 + 2 * (3 - 1) = 5. The clip without length uses 0.5 and gives 1 +
    // 0.5 * 2 = 2.
    struct Case {
        const char* name;
        std::string item;
        Vector3 local, world;
    } cases[] = {
        {"local move", Item("m", "MoveClip", R"("firetime": 0.5, "duration": 0.3, "point": {"value": [1, 2, 3]})"),
         Vector3(1, 2, 3), Vector3(11, 2, 3)},
        {"world move",
         Item(
             "m", "MoveClip",
             R"("firetime": 0.5, "duration": 0.3, "space": {"typeName": "Space", "enumValue": 0}, "point": {"value": [1, 2, 3]})"),
         Vector3(-9, 2, 3), Vector3(1, 2, 3)},
        // A curve ending at 2 overshoots: not clamped.
        {"overshoot", Item("m", "MoveClip", R"("firetime": 0.5, "duration": 0.3, "point": {"value": [0, 0, 3]},
            "curve": {"keys": [[0, 0, 0, 0], [1, 2, 0, 0]]})"),
         Vector3(0, 0, 5), Vector3(10, 0, 5)},
        // No length: the curve at 0, here halfway.
        {"no length", Item("m", "MoveClip", R"("firetime": 0.5, "duration": 0, "point": {"value": [0, 0, 3]},
            "curve": {"keys": [[0, 0.5, 0, 0], [1, 1, 0, 0]]})"),
         Vector3(0, 0, 2), Vector3(10, 0, 2)},
        {"to target",
         Item("m", "MoveToTarget", R"("firetime": 0.5, "duration": 0.3, "toTarget": {"uObject": {"ref": 61}})"),
         Vector3(0, 0, 5), Vector3(10, 0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectorPlayer* p = LoadMotion(c.item);
        // The clips are over by 0.8 at the latest, so this checks that the end value is reached
        // exactly and then kept, although frames need not land on the clip's end.
        PlayTo(p, 1.5f);
        ExpectNear(mover->localPosition(), c.local);
        ExpectNear(mover->position(), c.world);
        // Jumping back before the firetime of 0.5 undoes the move and returns Mover to its loaded
        // local place.
        JumpTo(p, 0.25f);
        ExpectNear(mover->localPosition(), Vector3(0, 0, 1));
        p->Stop();
        root->SetActive(false);
    }
}

TEST_F(MotionTest, RotationsAndScalesEndAtTheirValuesAndRestore) {
    DirectorPlayer* p =
        LoadMotion(Item("r", "RotateClip", R"("firetime": 0.5, "duration": 0.3, "angle": {"value": [0, 90, 0]})") +
                   "," + Item("s", "ScaleClip", R"("firetime": 0.5, "duration": 0.3, "scale": {"value": [2, 3, 4]})"));
    PlayTo(p, 1.5f);
    ExpectSame(mover->localRotation(), Quaternion::Euler(0, 90, 0));
    ExpectNear(mover->localScale(), Vector3(2, 3, 4));
    // The restore is reached through Stop() here, well after both clips have ended, and not by
    // playing backwards.
    p->Stop();
    ExpectSame(mover->localRotation(), Quaternion::identity());
    ExpectNear(mover->localScale(), Vector3::one());
}

TEST_F(MotionTest, AdditiveModesStepByThePlayersFrameDelta) {
    // Flat curves give the move a constant speed of 2 per second along x and the scale a constant
    // growth of 1 per second on each axis. The rotation has no curve in its fields, so its speed
    // rises with the normalised time.
    DirectorPlayer* p = LoadMotion(
        Item("m", "MoveClip", R"("firetime": 0, "duration": 2, "additiveMode": true, "point": {"value": [1, 0, 0]},
            "curve": {"keys": [[0, 2, 0, 0], [1, 2, 0, 0]]})") +
        "," +
        Item("r", "RotateClip",
             R"("firetime": 0, "duration": 2, "additiveMode": true, "angle": {"value": [0, 10, 0]})") +
        "," +
        Item("s", "ScaleClip", R"("firetime": 0, "duration": 2, "additiveMode": true, "scale": {"value": [1, 1, 1]},
            "curve": {"keys": [[0, 1, 0, 0], [1, 1, 0, 0]]})"));
    PlayTo(p, 0.5f);
    for (int i = 0; i < 2; ++i) {
        // Additive clips build on whatever the transform holds, so the values are captured just
        // before the frame and only the difference is checked.
        const Vector3 pos = mover->localPosition(), scale = mover->localScale();
        const Quaternion rot = mover->localRotation();
        Frame();
        // Both are read after Frame(), so they are the delta and the time that frame used. Halving
        // the time normalises it to the clip length of 2.
        const float dt = p->GetDeltaTime(), at = p->PlaybackTime() / 2;
        // A delta of zero would let the checks below pass with nothing moving.
        ASSERT_GT(dt, 0);
        ExpectNear(mover->localPosition(), pos + Vector3(2 * dt, 0, 0));
        ExpectNear(mover->localScale(), scale + Vector3::one() * dt);
        // At time 0.5 the normalised time is 0.25, so the turn runs at 2.5 degrees per second. The
        // step is multiplied on the right, which applies it in the node's own space.
        ExpectSame(mover->localRotation(), rot * Quaternion::Euler(0, 10 * at * dt, 0));
    }
}

TEST_F(MotionTest, AimingAtOnesOwnPlaceOrAtNothingLeavesTheRotationAndReverseRestoresIt) {
    const Quaternion start = Quaternion::Euler(0, 30, 0);
    // Object 51 is Mover's own transform, so the direction to the target has zero length and gives
    // no rotation to turn to. The second item has no target at all.
    DirectorPlayer* p = LoadMotion(
        Item("rt", "RotateToTarget", R"("firetime": 0.5, "duration": 0.3, "toTarget": {"uObject": {"ref": 51}})") +
        "," + Item("lt", "LookAtTarget", R"("firetime": 0.5, "toTarget": {})"));
    // A start other than identity is needed, as a clip that wrongly reset the rotation would
    // otherwise go unnoticed.
    mover->set_localRotation(start);
    PlayTo(p, 1.5f);
    ExpectSame(mover->rotation(), start);
    JumpTo(p, 0.25f);
    ExpectSame(mover->rotation(), start);
    p->Stop();
    root->SetActive(false);

    DirectorPlayer* q = LoadMotion(
        Item("lp", "LookAtPoint", R"("firetime": 0.5, "point": {"value": [10, 0, 5]})") + "," +
        Item("rt", "RotateToTarget", R"("firetime": 1, "duration": 0.25, "toTarget": {"uObject": {"ref": 61}})"));
    // The second load replaced `mover`, so the starting rotation has to be set again.
    mover->set_localRotation(start);
    // At 0.75 only LookAtPoint has fired, as RotateToTarget waits until 1. From (10, 0, 1) to (10,
    // 0, 5) the direction is (0, 0, 4), which is plain +Z and so the identity rotation.
    PlayTo(q, 0.75f);
    ExpectSame(mover->rotation(), Quaternion::identity());  // facing +Z towards the mark
    JumpTo(q, 0.25f);
    ExpectSame(mover->rotation(), start);
}

TEST_F(MotionTest, SyncToAnEmptyParentMakesARootKeepingPlacementAndRestoreGoesBack) {
    // syncParent is on but no parentTarget is given, which detaches the node to the root. Its
    // world place (10, 0, 1) must survive that.
    DirectorPlayer* p =
        LoadMotion(Item("sync", "SyncTransform", R"("firetime": 0.5, "duration": 0.5, "syncParent": true,
        "syncRotation": true, "rotationSpace": "Self", "rotationValue": {"value": [0, 90, 0]})"));
    // Fetched before playing so that the restored parent can be compared with it.
    engine::Transform* base = Node("Base")->transform();
    PlayTo(p, 0.75f);
    EXPECT_EQ(mover->parent(), nullptr);
    ExpectNear(mover->position(), Vector3(10, 0, 1));
    ExpectSame(mover->rotation(), Quaternion::Euler(0, 90, 0));
    JumpTo(p, 0.25f);
    // The cached local values land under the current parent (the root) first; the node then keeps
    // that placement under its old parent.
    EXPECT_EQ(mover->parent(), base);
    // Local (0, 0, 1) is written while the node is a root, so it becomes world (0, 0, 1) and not
    // the original (10, 0, 1). Returning to Base keeps that world place.
    ExpectNear(mover->position(), Vector3(0, 0, 1));
    ExpectSame(mover->localRotation(), Quaternion::identity());
    p->Stop();
    root->SetActive(false);

    // Copies from other objects; a parent inside the node itself is refused, logged once.
    DirectorPlayer* q = LoadMotion(Item("sync", "SyncTransform", R"("firetime": 0.5, "duration": 0.5,
        "syncPosition": true, "positionTarget": {"value": {"ref": 60}}, "syncScale": true, "scaleSpace": "Self",
        "scaleValue": {"value": [2, 2, 2]}, "syncParent": true, "parentTarget": {"value": {"ref": 50}})"));
    PlayTo(q, 0.75f);
    ExpectNear(mover->position(), Vector3(10, 0, 5));
    ExpectNear(mover->localScale(), Vector3(2, 2, 2));
    // The parent target, object 50, is Mover itself. Accepting it would make the node its own
    // ancestor, so the old parent stays while the position and scale are still applied.
    EXPECT_EQ(mover->parent(), Node("Base")->transform());
    // Another frame inside the span meets the same refusal again, and the log count must still be
    // 1.
    Frame();
    EXPECT_EQ(Logged("SyncTransform"), 1u);
}

TEST_F(MotionTest, ASourceWithoutATransformIsSkippedAndATargetDestroyedMidSpanEndsTheWork) {
    DirectorPlayer* p =
        LoadMotion(Item("sync", "SyncTransform", R"("firetime": 0.5, "duration": 1, "syncPosition": true,
        "positionSpace": "Self", "positionValue": {"value": [1, 1, 1]})") +
                   "," + Item("m", "ScaleClip", R"("firetime": 0.5, "duration": 1, "scale": {"value": [3, 3, 3]})"));
    // A material is an engine object without a transform, which makes it a valid reference but a
    // useless source of position. The test owns it, so it outlives the clip's use of it.
    auto material = std::make_unique<engine::Material>();
    auto* sync = dynamic_cast<SyncTransform*>(Node("Actors/ActorTrack/sync")->GetComponent<DirectorClip>());
    ASSERT_NE(sync, nullptr);
    sync->positionTarget->set_Value(engine::ObjectRef(material.get()));
    PlayTo(p, 0.75f);
    // This second step within the span meets the bad source again, yet the message is counted
    // once.
    JumpTo(p, 1);
    ExpectNear(mover->localPosition(), Vector3(1, 1, 1));  // the value; the material has no place to copy
    EXPECT_EQ(Logged("a source object has no transform"), 1u);
    // `mover` points at a destroyed transform from here on, so the rest of the test looks only at
    // the log.
    engine::DestroyImmediate(mover->gameObject());
    // Staying in the span, going back past its start and stopping are the three ways the clips
    // would still reach for their target.
    JumpTo(p, 1.25f);
    JumpTo(p, 0.25f);
    p->Stop();
    EXPECT_EQ(Logged("E:"), 0u);
}

TEST_F(MotionTest, WithoutATargetNothingMovesAndNothingFails) {
    const std::string all =
        Item("a", "MoveClip", R"("firetime": 0.5, "duration": 0.3, "point": {"value": [1, 2, 3]})") + "," +
        Item("b", "MoveToTarget", R"("firetime": 0.5, "duration": 0.3, "toTarget": {"uObject": {"ref": 61}})") + "," +
        Item("c", "RotateClip", R"("firetime": 0.5, "duration": 0.3, "angle": {"value": [0, 90, 0]})") + "," +
        Item("d", "RotateToTarget", R"("firetime": 0.5, "duration": 0.3, "toTarget": {"uObject": {"ref": 61}})") + "," +
        Item("e", "ScaleClip", R"("firetime": 0.5, "duration": 0.3, "additiveMode": true)") + "," +
        Item("f", "LookAtPoint", R"("firetime": 0.5, "point": {"value": [5, 5, 5]})") + "," +
        Item("g", "LookAtTarget", R"("firetime": 0.5, "toTarget": {"uObject": {"ref": 61}})") + "," +
        Item("h", "SyncTransform", R"("firetime": 0.5, "duration": 0.3, "syncPosition": true, "syncParent": true)");
    DirectorPlayer* p = LoadMotion(all, false);
    // The jumps take the clips through a stay, their end, the way back and a second entry, and
    // Stop() then comes in mid-span, so each stage runs without a target.
    PlayTo(p, 0.6f);
    JumpTo(p, 1.5f);
    JumpTo(p, 0.25f);
    JumpTo(p, 0.6f);
    p->Stop();
    // The SyncTransform item has syncParent on with no parent given, which would detach a resolved
    // target, so an unchanged parent shows that the node was left alone.
    EXPECT_EQ(mover->parent(), Node("Base")->transform());
    ExpectNear(mover->localPosition(), Vector3(0, 0, 1));
    ExpectNear(mover->localScale(), Vector3::one());
    ExpectSame(mover->localRotation(), Quaternion::identity());
    EXPECT_EQ(Logged("E:"), 0u);
    // A missing target counts as a normal state, so not even a warning may be logged.
    EXPECT_EQ(Logged("W:"), 0u);
}

}  // namespace
}  // namespace directortest
