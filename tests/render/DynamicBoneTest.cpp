// Bone chains on the manual clock: swinging and settling, the fixed rate, weight, end particles,
// colliders, distance culling and the activity gate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "assets/CameraManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/FramePoints.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "render/bones/DynamicBone.h"
#include "support/NullAssetsServices.h"
#include "support/RenderStandIns.h"

namespace {

using namespace vantor;
using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using render::DynamicBone;
using render::DynamicBoneCollider;

// Any NaN component makes the comparison false, so EXPECT_TRUE(Near(...)) fails on a broken
// position, while EXPECT_FALSE(Near(...)) would let one through.
bool Near(Vector3 a, Vector3 b, float eps = 1e-4f) { return (a - b).magnitude() <= eps; }
bool Finite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Shared setup for the chain tests. Time moves only through Frame, so each test knows exactly how
// many seconds the simulation has been given. `bones` describes the chain from the latest Chain
// call only.
struct DynamicBones : ::testing::Test {
    void SetUp() override { clock = engine::Time::UseManualClock(); }
    void Frame(double dt) {
        // The clock moves before the player runs, so the frame that follows sees this dt as its
        // own elapsed time.
        clock->Advance(dt);
        player.RunFrame();
    }
    // A host node carrying the component and a chain of `n` bones hanging 1 unit apart below it.
    DynamicBone* Chain(int n, GameObject** hostOut = nullptr) {
        GameObject* host = GameObject::Create("Host");
        Transform* parent = host->transform();
        // Only the vector is emptied. When a test calls Chain in a loop, the earlier hosts stay in
        // the scene, but the checks look at the newest one.
        bones.clear();
        for (int i = 0; i < n; ++i) {
            GameObject* b = GameObject::Create("Bone" + std::to_string(i));
            b->transform()->SetParent(parent, false);
            // Bone 0 sits on the host itself, so the tip of n bones rests n - 1 units below it:
            // Chain(5) ends at y = -4.
            b->transform()->set_localPosition(i == 0 ? Vector3() : Vector3(0, -1, 0));
            bones.push_back(b->transform());
            parent = b->transform();
        }
        // The particles are not built here but when the first frame starts the component, or when
        // a test calls SetupParticles. Until then a test can still change fields, add children or
        // move bones and have that count as the rest pose.
        auto* bone = host->AddComponent<DynamicBone>();
        bone->root = engine::Ref<Transform>(bones[0]);
        if (hostOut) *hostOut = host;
        return bone;
    }
    std::shared_ptr<engine::ManualClock> clock;
    engine::Player player;
    std::vector<Transform*> bones;
    vantor::testing::NullAssetsServices assetsServices;
    vantor::testing::RenderStandIns renderServices;
};

TEST_F(DynamicBones, AChainUnderAMovingNodeSwingsAndSettlesBackToRest) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(5, &host);
    // The chain has to be built while the host is still at its starting place; the movement below
    // is then seen as motion and not as part of the rest pose.
    Frame(0.02);
    ASSERT_EQ(bone->parts().size(), 5u);
    EXPECT_FLOAT_EQ(bone->boneTotalLength(), 4);

    // Measured relative to the host, so the rest value stays (0, -4, 0) wherever the host has
    // moved to.
    auto tipOffset = [&] { return bones[4]->position() - host->transform()->position(); };
    float swing = 0;
    for (int i = 0; i < 20; ++i) {
        host->transform()->Translate(Vector3(0.1f, 0, 0), engine::Space::World);
        Frame(0.02);
        swing = std::max(swing, (tipOffset() - Vector3(0, -4, 0)).magnitude());
        EXPECT_TRUE(Finite(bones[0]->rotation()));
    }
    EXPECT_GT(swing, 0.3f);  // the tip trails the moving node
    // The host travels towards +x, so a trailing tip lies on the negative side.
    EXPECT_LT(tipOffset().x, 0);
    // Bone lengths hold while swinging.
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(Vector3::Distance(bones[i]->position(), bones[i - 1]->position()), 1, 1e-3);

    // Eight simulated seconds with the host standing still, for the swing to die out.
    for (int i = 0; i < 400; ++i) Frame(0.02);
    EXPECT_TRUE(Near(tipOffset(), Vector3(0, -4, 0), 1e-3f)) << tipOffset().x << " " << tipOffset().y;
    EXPECT_LT(Quaternion::Angle(bones[0]->rotation(), Quaternion::identity()), 0.1f);
}

// A constant side force moves the tip on a full step only; the skip step carries the shape along.
TEST_F(DynamicBones, FixedRateRunsAtMostOneFullStepPerFrame) {
    struct Case {
        float rate;
        double frame;
        bool fullStep;
        float timeLeft;
    };
    // Traced for the first case: 0.04 s holds two whole steps of 1/60 s, about 0.0333, and both
    // are taken off the stored time, leaving about 0.0067. In the second, 0.01 s is shorter than a
    // step, so all of it is kept. A rate of 0 or below steps on every frame and stores nothing.
    for (Case c : {Case{60, 0.04, true, 0.04f - 2.0f / 60}, Case{60, 0.01, false, 0.01f}, Case{0, 0.01, true, 0},
                   Case{-1, 0.01, true, 0}}) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rate << ", frame " << c.frame);
        DynamicBone* bone = Chain(3);
        bone->updateRate = c.rate;
        bone->m_Force = Vector3(0.2f, 0, 0);
        // With both pulls towards the rest shape off, the side force alone decides where the tip
        // goes.
        bone->stiffness = bone->elasticity = 0;
        // A frame of zero length adds nothing to the stored time, so the value checked below comes
        // from the next frame alone.
        Frame(0.0);  // Start builds the chain
        ASSERT_EQ(bone->parts().size(), 3u);
        Frame(c.frame);
        EXPECT_NEAR(bone->time(), c.timeLeft, 1e-5);
        // The host stays at the origin and the chain rests at x = 0, so the tip's world x is the
        // displacement itself.
        EXPECT_EQ(bones[2]->position().x > 1e-3f, c.fullStep) << bones[2]->position().x;
    }
}

TEST_F(DynamicBones, WeightZeroRestoresTheRestPoseAndLeavingZeroPutsParticlesOnTheBones) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(3, &host);
    // Rate 0 gives a full step on every frame, which keeps the swing independent of how the frame
    // time divides into steps.
    bone->updateRate = 0;
    Frame(0.02);
    for (int i = 0; i < 5; ++i) {
        host->transform()->Translate(Vector3(0.2f, 0, 0), engine::Space::World);
        Frame(0.02);
    }
    // Proves the chain is really bent; otherwise the return to the rest pose below would pass
    // without anything being restored.
    ASSERT_GT(Quaternion::Angle(bones[0]->localRotation(), Quaternion::identity()), 1);

    // No frame runs before the checks, so the setter itself must restore the pose.
    bone->SetWeight(0);
    EXPECT_FLOAT_EQ(bone->Weight(), 0);
    for (Transform* b : bones) EXPECT_LT(Quaternion::Angle(b->localRotation(), Quaternion::identity()), 1e-3f);
    // While the weight is 0 the chain neither resets nor simulates: a pose set by hand stays.
    bones[1]->set_localRotation(Quaternion::Euler(0, 0, 30));
    // A jump this large leaves the particles, which are not updated at weight 0, clearly away from
    // the bones.
    host->transform()->Translate(Vector3(5, 0, 0), engine::Space::World);
    Frame(0.02);
    EXPECT_NEAR(bones[1]->localEulerAngles().z, 30, 1e-3);
    EXPECT_FALSE(Near(bone->parts()[2].position, bones[2]->position()));  // stale particles

    bone->SetWeight(0.5f);
    // Again no frame has run: SetWeight moves the particles when it leaves 0. Without that the
    // next step would start from positions 5 units behind and throw the chain into a swing.
    for (size_t i = 0; i < bones.size(); ++i) EXPECT_TRUE(Near(bone->parts()[i].position, bones[i]->position()));
    bone->SetWeight(0.5f);  // the same value does nothing
    EXPECT_FLOAT_EQ(bone->Weight(), 0.5f);

    // The UI service reaches the same setters through the registered properties.
    const engine::TypeInfo& type = DynamicBone::StaticType();
    for (const char* name : {"Weight", "DistanceToObject", "DistantDisable"}) {
        const engine::PropertyInfo* p = type.FindPublicProperty(name);
        // Must stop the test on failure, because the lines below call these accessors without
        // checking them.
        ASSERT_TRUE(p && p->get && p->set) << name;
    }
    bones[1]->set_localRotation(Quaternion::Euler(0, 0, 30));
    // The hand-set pose disappears at once, which shows that the property goes through SetWeight
    // and its restore step and does not merely store the number.
    type.FindPublicProperty("Weight")->set(bone, engine::Variant(0.0f));
    EXPECT_LT(Quaternion::Angle(bones[1]->localRotation(), Quaternion::identity()), 1e-3f);
    type.FindPublicProperty("DistanceToObject")->set(bone, engine::Variant(7.5f));
    type.FindPublicProperty("DistantDisable")->set(bone, engine::Variant(true));
    EXPECT_FLOAT_EQ(bone->distanceToObject, 7.5f);
    EXPECT_TRUE(bone->distantDisable);
    EXPECT_TRUE(type.FindPublicProperty("DistantDisable")->get(bone).AsBool());
}

TEST_F(DynamicBones, EndParticlesAndExclusions) {
    struct Case {
        const char* name;
        float endLength;
        Vector3 endOffset;
        bool excludeLast;
        size_t parts;
        Vector3 lastParticle;  // world position of the last particle
    };
    // The three bones rest at y = 0, -1 and -2. An end length of 0.5 adds a fourth particle at
    // -2.5, and an end offset adds one beside the last bone. In the last case the excluded leaf
    // leaves two particles, even though the end length is 1: the bone above an excluded child gets
    // no end particle in its place.
    for (Case c : {Case{"no end", 0, Vector3(), false, 3, Vector3(0, -2, 0)},
                   Case{"end length", 0.5f, Vector3(), false, 4, Vector3(0, -2.5f, 0)},
                   Case{"end offset", 0, Vector3(0.5f, 0, 0), false, 4, Vector3(0.5f, -2, 0)},
                   Case{"excluded leaf", 1, Vector3(), true, 2, Vector3(0, -1, 0)}}) {
        SCOPED_TRACE(c.name);
        DynamicBone* bone = Chain(3);
        bone->endLength = c.endLength;
        bone->endOffset = c.endOffset;
        if (c.excludeLast) bone->exclusions.emplace_back(bones[2]);
        // Called directly, with no frame, so the positions are the exact rest positions before any
        // simulation.
        bone->SetupParticles();
        ASSERT_EQ(bone->parts().size(), c.parts);
        EXPECT_TRUE(Near(bone->parts().back().position, c.lastParticle));
        // Each particle of an unbranched chain follows its parent in the list, so with 4 particles
        // the last one has parent index 2.
        EXPECT_EQ(bone->parts().back().parentIndex, int(c.parts) - 2);
    }
}

// Curves scale each coefficient by the particle's share of the chain's length; the results clamp.
TEST_F(DynamicBones, DistributionCurvesScaleAlongTheChainAndClamp) {
    DynamicBone* bone = Chain(5);
    bone->elasticity = 0.5f;
    // The curve returns its input, so elasticity grows with the share of the length: 0, 0.125,
    // 0.25, 0.375 and 0.5 from root to tip.
    bone->elasticityDistrib = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
    bone->damping = 0.5f;
    // 0.5 times 4 is 2, which clamps to 1.
    bone->dampingDistrib = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, 1, 4));
    bone->radius = 0.2f;
    // 0.2 times -1 is negative, and a radius clamps to 0.
    bone->radiusDistrib = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, 1, -1));
    bone->stiffnessDistrib = std::make_shared<engine::AnimationCurve>();  // no keys: not used
    bone->SetupParticles();
    ASSERT_EQ(bone->parts().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bone->parts()[i].elasticity, 0.5f * float(i) / 4, 1e-5);
        EXPECT_FLOAT_EQ(bone->parts()[i].damping, 1);
        EXPECT_FLOAT_EQ(bone->parts()[i].radius, 0);
        // Stiffness is not set in this test, so the 0.1 is the component's default and this check
        // changes with it.
        EXPECT_FLOAT_EQ(bone->parts()[i].stiffness, 0.1f);
        // boneLength is the distance along the chain from the root to the particle, not the length
        // of its own segment.
        EXPECT_FLOAT_EQ(bone->parts()[i].boneLength, float(i));
    }
}

// The freeze plane goes through the parent particle with the parent bone's axis as its normal.
TEST_F(DynamicBones, FreezeAxisHoldsParticlesInTheParentsPlane) {
    // None is the control: it shows that the same movement does make the tip lag when no axis is
    // frozen.
    for (auto axis : {DynamicBone::FreezeAxis::None, DynamicBone::FreezeAxis::Z}) {
        SCOPED_TRACE(int(axis));
        GameObject* host = nullptr;
        DynamicBone* bone = Chain(3, &host);
        bone->updateRate = 0;
        bone->freezeAxis = axis;
        Frame(0.02);
        for (int i = 0; i < 3; ++i) {
            host->transform()->Translate(Vector3(0, 0, 0.3f), engine::Space::World);
            Frame(0.02);
        }
        // The host moves towards +z and the bones start unrotated, so the lag lies along the very
        // axis that Z freezes. Each particle is held in its parent's plane, and the first one
        // follows the host, so the whole chain keeps up.
        const float lag = host->transform()->position().z - bone->parts()[2].position.z;
        if (axis == DynamicBone::FreezeAxis::None) EXPECT_GT(lag, 0.05f);
        else EXPECT_NEAR(lag, 0, 1e-4);
    }
}

TEST_F(DynamicBones, ABoneWithTwoChildrenKeepsItsRotation) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(2, &host);
    bone->updateRate = 0;
    // Added after Chain but before the first frame, so the build picks it up as a third particle.
    GameObject* second = GameObject::Create("Second");
    second->transform()->SetParent(bones[0], false);
    second->transform()->set_localPosition(Vector3(0.5f, -1, 0));
    Frame(0.02);
    ASSERT_EQ(bone->parts().size(), 3u);
    for (int i = 0; i < 5; ++i) {
        host->transform()->Translate(Vector3(0.2f, 0, 0), engine::Space::World);
        Frame(0.02);
    }
    // Two children can pull in two different directions, so the parent is not turned towards
    // either; only their positions move.
    EXPECT_LT(Quaternion::Angle(bones[0]->rotation(), Quaternion::identity()), 1e-3f);
    EXPECT_LT(bones[1]->position().x, host->transform()->position().x - 0.05f);  // the children swing
}

// A bone whose child sits on it has no direction to turn along: it keeps its rotation.
TEST_F(DynamicBones, AChildOnItsBoneKeepsTheRotation) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(3, &host);
    bone->updateRate = 0;
    // The direction from bone 0 to bone 1 now has zero length, and normalising it could produce
    // NaN rotations.
    bones[1]->set_localPosition(Vector3());
    // A rest rotation other than identity tells "kept" apart from "reset to identity".
    bones[0]->set_localRotation(Quaternion::Euler(0, 40, 0));
    Frame(0.02);
    for (int i = 0; i < 5; ++i) {
        host->transform()->Translate(Vector3(0.2f, 0, 0), engine::Space::World);
        Frame(0.02);
        // Checked on every frame, so the test stops at the first bad value instead of after it has
        // spread down the chain.
        ASSERT_TRUE(Finite(bones[0]->rotation()));
        ASSERT_TRUE(Finite(bones[1]->rotation()));
    }
    EXPECT_LT(Quaternion::Angle(bones[0]->localRotation(), Quaternion::Euler(0, 40, 0)), 1e-3f);
    EXPECT_TRUE(Near(bones[1]->position(), bones[0]->position(), 1e-3f));
}

// The closest point on the segment c0..c1, worked out here, not by the collider.
Vector3 Expected(Vector3 p, Vector3 c0, Vector3 c1, float R, bool inside) {
    Vector3 a = c1 - c0;
    // For a sphere both ends coincide; t = 0 then avoids a division by zero and makes c0 the
    // closest point.
    float t = a.sqrMagnitude() > 0 ? std::clamp(Vector3::Dot(p - c0, a) / a.sqrMagnitude(), 0.0f, 1.0f) : 0;
    Vector3 q = c0 + a * t;
    float len = (p - q).magnitude();
    // A point exactly on the axis has no direction to be pushed along, so it is left where it is.
    if (len == 0) return p;
    // Both bounds end at distance R from the closest point and differ only in when they act. With
    // R = 1.25, a point 0.5 away from an outside bound is scaled by 2.5 and lands at 1.25; an
    // inside bound leaves it alone.
    if (inside ? len > R : len < R) return q + (p - q) * (R / len);
    return p;
}

TEST_F(DynamicBones, CollidersPushOutOrKeepInsideAgainstClosestPoints) {
    struct Case {
        const char* name;
        float height;
        DynamicBoneCollider::Direction dir;
        DynamicBoneCollider::Bound bound;
    };
    using D = DynamicBoneCollider::Direction;
    using B = DynamicBoneCollider::Bound;
    GameObject* node = GameObject::Create("Collider");
    node->transform()->set_position(Vector3(1, 2, 3));
    // The turn keeps the capsule axes off the world axes, so mixing up local and world directions
    // would show.
    node->transform()->set_rotation(Quaternion::Euler(0, 30, 10));
    node->transform()->set_localScale(Vector3(2, 2, 2));
    auto* col = node->AddComponent<DynamicBoneCollider>();
    // The offset is in local units: at scale 2 it is 0.2 in the world, along the node's turned x
    // axis.
    col->center = Vector3(0.1f, 0, 0);
    col->colliderRadius = 0.5f;
    const float pr = 0.25f;
    const float R = 0.5f * 2 + pr;  // scaled collider radius plus the particle's
    for (Case c : {Case{"outside sphere", 0, D::X, B::Outside}, Case{"inside sphere", 0, D::X, B::Inside},
                   Case{"height at twice the radius is a sphere", 1.0f, D::Y, B::Outside},
                   Case{"outside capsule on y", 3, D::Y, B::Outside}, Case{"inside capsule on z", 3, D::Z, B::Inside},
                   Case{"outside capsule on x", 4, D::X, B::Outside}}) {
        SCOPED_TRACE(c.name);
        col->height = c.height;
        col->direction = c.dir;
        col->bound = c.bound;
        // Half the distance between the cap centres, in local units. Height 3 gives 1.5 - 0.5 = 1;
        // heights 1 and 0 give 0, which is a sphere. The node's scale is applied afterwards by
        // TransformPoint.
        const float h = std::max(c.height * 0.5f - 0.5f, 0.0f);
        Vector3 axis = c.dir == D::X ? Vector3(h, 0, 0) : c.dir == D::Y ? Vector3(0, h, 0) : Vector3(0, 0, h);
        Transform* t = node->transform();
        const Vector3 c0 = t->TransformPoint(col->center - axis), c1 = t->TransformPoint(col->center + axis);
        int moved = 0;
        // The grid reaches 2.1 units from the node on each axis, so it has points on both sides of
        // the 1.25 radius.
        for (float x = -3; x <= 3; x += 0.75f)
            for (float y = -3; y <= 3; y += 0.75f)
                for (float z = -3; z <= 3; z += 1.5f) {
                    Vector3 p = Vector3(1, 2, 3) + Vector3(x, y, z) * 0.7f;
                    Vector3 q = p;
                    col->Collide(q, pr);
                    Vector3 want = Expected(p, c0, c1, R, c.bound == B::Inside);
                    ASSERT_TRUE(Near(q, want, 1e-4f)) << p.x << " " << p.y << " " << p.z;
                    moved += !Near(q, p, 1e-6f);
                }
        // Guards against a grid that never meets the collider, where every comparison would pass
        // without testing a push.
        EXPECT_GT(moved, 0);
    }
    // The inside bound lets the centre sit up to collider radius plus particle radius away.
    col->height = 0;
    col->bound = B::Inside;
    // 1.249 from the centre: beyond the collider's own scaled radius of 1, yet within the 1.25
    // that includes the particle, so the point must not move.
    const Vector3 edge = node->transform()->TransformPoint(col->center) + Vector3(0, 1, 0) * (R - 1e-3f);
    Vector3 q = edge;
    col->Collide(q, pr);
    EXPECT_TRUE(Near(q, edge));
}

// A sphere on the chain's rest line: enabled it pushes the tip aside, disabled or destroyed it is
// skipped.
TEST_F(DynamicBones, ChainParticlesMeetEnabledCollidersOnly) {
    // Balls from earlier rounds stay in the scene at the same place, yet do not disturb the new
    // chain: a collider acts only on chains that list it.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode == 0 ? "enabled" : mode == 1 ? "disabled" : "destroyed");
        DynamicBone* bone = Chain(3);
        bone->updateRate = 0;
        bone->radius = 0.1f;
        GameObject* ball = GameObject::Create("Ball");
        // Slightly off the tip's rest position (0, -2, 0); a ball centred exactly there would give
        // no direction to push along.
        ball->transform()->set_position(Vector3(0.1f, -2, 0));
        auto* col = ball->AddComponent<DynamicBoneCollider>();
        bone->colliders.emplace_back(col);
        bone->colliders.emplace_back();  // an empty entry is skipped
        if (mode == 1) col->set_enabled(false);
        // The chain's list still holds the entry for the destroyed collider, and the simulation
        // has to cope with it.
        if (mode == 2) engine::DestroyImmediate(ball);
        Frame(0.02);
        Frame(0.02);
        const float d = Vector3::Distance(bone->parts()[2].position, Vector3(0.1f, -2, 0));
        // 0.6 is the particle radius of 0.1 plus 0.5 for the collider, whose radius is left at its
        // default here. A skipped ball leaves the tip at its rest distance of 0.1.
        if (mode == 0) EXPECT_GE(d, 0.6f - 1e-3f);
        else EXPECT_LT(d, 0.2f);
    }
}

TEST_F(DynamicBones, DistanceCullingByTheAgentsObjectElseTheMainCamera) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(2, &host);
    bone->distantDisable = true;
    bone->distanceToObject = 5;
    Frame(0.02);
    EXPECT_FALSE(bone->distantDisabled());  // no reference and no camera: unchanged

    GameObject* cam = GameObject::Create("Main");
    cam->AddComponent<engine::Camera>();
    auto* manager = cam->AddComponent<assets::CameraManager>();
    manager->mainCamera = true;
    // Prepare comes after mainCamera is set; from here on the culling has a main camera to measure
    // from.
    manager->Prepare();
    // 6 units from the host, past the limit of 5.
    cam->transform()->set_position(Vector3(0, 0, 6));
    Frame(0.02);
    EXPECT_TRUE(bone->distantDisabled());

    GameObject* target = GameObject::Create("Target");
    target->transform()->set_position(Vector3(0, 0, 4));
    bone->referenceTarget->set_Object(target);  // the agent's object wins over the camera
    // The host is now 4.5 from the target but 6.5 from the camera, so only the target's distance
    // can give the result below.
    host->transform()->set_position(Vector3(0, 0, -0.5f));
    Frame(0.02);
    EXPECT_FALSE(bone->distantDisabled());
    EXPECT_NEAR(bone->parts()[0].position.z, -0.5f, 1e-4);

    // While culled the chain neither resets nor simulates.
    target->transform()->set_position(Vector3(0, 0, 10));
    Frame(0.02);
    ASSERT_TRUE(bone->distantDisabled());
    bones[1]->set_localRotation(Quaternion::Euler(0, 0, 20));
    Frame(0.02);
    EXPECT_NEAR(bones[1]->localEulerAngles().z, 20, 1e-3);
    bone->distantDisable = false;  // off: the culled state no longer counts
    Frame(0.02);
    // The hand-set 20 degrees are gone, so the reset to the rest pose runs again.
    EXPECT_NEAR(bones[1]->localEulerAngles().z, 0, 1e-3);
}

TEST_F(DynamicBones, AFalseGateSkipsTheResetAndTheSimulation) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(3, &host);
    int asked = 0;
    bool pass = false;
    // The lambda refers to this test's local variables, so no frame may run through it after the
    // test body ends.
    renderServices.boneActive = [&](DynamicBone& b) {
        ++asked;
        EXPECT_EQ(&b, bone);
        return pass;
    };
    renderServices.Install();
    Frame(0.04);
    EXPECT_EQ(asked, 2);  // reset step and simulation step
    bones[1]->set_localRotation(Quaternion::Euler(0, 0, 25));
    host->transform()->Translate(Vector3(1, 0, 0), engine::Space::World);
    Frame(0.04);
    EXPECT_NEAR(bones[1]->localEulerAngles().z, 25, 1e-3);
    // Frames behind a closed gate add nothing to the stored time, so opening it does not bring a
    // backlog of steps.
    EXPECT_FLOAT_EQ(bone->time(), 0);
    pass = true;
    Frame(0.04);
    // Relies on the default update rate being above 0, since a rate of 0 would keep the stored
    // time at 0.
    EXPECT_GT(bone->time(), 0);
    EXPECT_FALSE(Near(bones[1]->localRotation() * Vector3::up(), Quaternion::Euler(0, 0, 25) * Vector3::up(), 1e-2f));
}

// Disabling gives the rest pose back and takes the chain off the frame point; enabling puts the
// particles back onto the bones.
TEST_F(DynamicBones, DisableRestoresTheRestPoseAndEnableResetsTheParticles) {
    GameObject* host = nullptr;
    DynamicBone* bone = Chain(3, &host);
    bone->updateRate = 0;
    Frame(0.02);
    // The scene holds a single chain, so the size of the list shows directly whether it is
    // registered.
    EXPECT_EQ(engine::FramePoints::BeforeAnimation().size(), 1u);
    host->transform()->Translate(Vector3(1, 0, 0), engine::Space::World);
    Frame(0.02);
    ASSERT_GT(Quaternion::Angle(bones[0]->localRotation(), Quaternion::identity()), 1);
    bone->set_enabled(false);
    EXPECT_EQ(engine::FramePoints::BeforeAnimation().size(), 0u);
    EXPECT_LT(Quaternion::Angle(bones[0]->localRotation(), Quaternion::identity()), 1e-3f);
    // Moved while disabled, so the particles are a unit behind and the checks after enabling
    // cannot pass by chance.
    host->transform()->Translate(Vector3(1, 0, 0), engine::Space::World);
    bone->set_enabled(true);
    // No frame has run since set_enabled, so enabling itself resets the particles.
    for (size_t i = 0; i < bones.size(); ++i) EXPECT_TRUE(Near(bone->parts()[i].position, bones[i]->position()));
}

}  // namespace
