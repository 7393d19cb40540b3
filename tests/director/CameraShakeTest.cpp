// Camera shake: the main camera's view is its node's view with each active clip's offset, set in
// the pre-cull pass; the node never moves and the camera gets its own view back at the end.
#include <cmath>

#include "DirectorFixture.h"
#include "director/library/CameraShake.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace directortest {
namespace {

using engine::Matrix4x4;
using engine::Vector3;

// Two shakes on one global track: "A" over [0, 1], "B" over [0.5, 1.5].
const char* kShakes = R"({"format": "vantor-prefab", "version": 1, "name": "Shakes", "objects": [
  {"id": 1, "name": "Shakes", "components": [{"type": "DirectorPlayer", "fields": {
      "autoPlay": false, "duration": 2, "stopMethod": "Nothing"}}], "children": [
    {"id": 2, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
      {"id": 3, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [
        {"id": 4, "name": "A", "components": [{"type": "CameraShake", "fields": {"firetime": 0, "duration": 1}}]},
        {"id": 5, "name": "B", "components": [{"type": "CameraShake", "fields": {"firetime": 0.5, "duration": 1}}]}
      ]}]}]}]})";

std::shared_ptr<engine::AnimationCurve> Constant(float v) {
    return std::make_shared<engine::AnimationCurve>(std::vector<engine::Keyframe>{{0, v}, {1, v}});
}

class CameraShakeTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        camNode = engine::GameObject::Create("Main");
        camNode->set_tag("MainCamera");
        cam = camNode->AddComponent<engine::Camera>();
        camNode->transform()->set_position(Vector3(1, 2, 3));
        camNode->transform()->set_rotation(engine::Quaternion::Euler(0, 90, 0));
    }
    DirectorPlayer* Shakes(Vector3 forceA, Vector3 forceB) {
        DirectorPlayer* p = Load(kShakes);
        a = Child(p->gameObject(), "Global/Track/A")->GetComponent<CameraShake>();
        b = Child(p->gameObject(), "Global/Track/B")->GetComponent<CameraShake>();
        a->positionForce = forceA;
        b->positionForce = forceB;
        a->positionCurve = b->positionCurve = Constant(1);
        return p;
    }
    // One frame of the timeline, then the camera's render (its pre-cull pass).
    void Step(double dt) {
        Frame(dt);
        cam->Render();
    }
    // Frames of 1/20 s until the timeline has reached `t`.
    void RunTo(DirectorPlayer* p, float t) {
        for (int i = 0; i < 400 && p->PlaybackTime() < t; ++i) Step(0.05);
    }
    // Where a world point lands in the camera's view.
    Vector3 InView(Vector3 world) const { return cam->worldToCameraMatrix().MultiplyPoint3x4(world); }
    static void Near(Vector3 got, Vector3 want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }

    engine::GameObject* camNode = nullptr;
    engine::Camera* cam = nullptr;
    CameraShake* a = nullptr;
    CameraShake* b = nullptr;
};

TEST_F(CameraShakeTest, OneShakeOffsetsTheNodesViewInViewSpace) {
    DirectorPlayer* p = Shakes(Vector3(0, 2, 0), Vector3());
    a->rotationForce = Vector3(0, 90, 0);
    a->rotationCurve = Constant(1);
    b->gameObject()->SetActive(false);
    const Matrix4x4 own = cam->worldToCameraMatrix();
    p->Play();
    cam->Render();
    // By hand: the node sits at (1, 2, 3) looking along +x. Its own position is (0, 0, 0) in its
    // view; the shaken view first turns by 90 degrees of yaw, then moves up by 2.
    Near(InView(Vector3(1, 2, 3)), Vector3(0, 2, 0));
    // One unit ahead of the node (+x) is view +z; the yaw turns +z to +x.
    Near(InView(Vector3(2, 2, 3)), Vector3(1, 2, 0));
    // World +z is the node's left (view -x); turned, it comes out at view +z.
    Near(InView(Vector3(1, 2, 4)), Vector3(0, 2, 1));
    EXPECT_EQ(CameraShake::RefCount(), 1);
    EXPECT_EQ(camNode->transform()->position(), Vector3(1, 2, 3));  // the node never moves

    // The shaken view follows the node.
    camNode->transform()->set_position(Vector3(5, 0, 0));
    Step(0.25);
    Near(InView(Vector3(5, 0, 0)), Vector3(0, 2, 0));
    Near(InView(Vector3(6, 0, 0)), Vector3(1, 2, 0));

    for (int i = 0; i < 8; ++i) Step(0.25);
    EXPECT_EQ(CameraShake::ActiveCount(), 0);
    EXPECT_EQ(CameraShake::RefCount(), 0);
    EXPECT_FALSE(cam->hasCustomView());
    camNode->transform()->set_position(Vector3(1, 2, 3));
    EXPECT_EQ(cam->worldToCameraMatrix(), own);
}

TEST_F(CameraShakeTest, OverlappingShakesComposeAndUnwind) {
    DirectorPlayer* p = Shakes(Vector3(0, 4, 0), Vector3(1, 0, 0));
    const Vector3 at(1, 2, 3);
    p->Play();
    cam->Render();
    Near(InView(at), Vector3(0, 4, 0));
    RunTo(p, 0.75f);  // both inside
    EXPECT_EQ(CameraShake::ActiveCount(), 2);
    Near(InView(at), Vector3(1, 4, 0));
    RunTo(p, 1.2f);  // A has ended, B's offset remains
    EXPECT_EQ(CameraShake::ActiveCount(), 1);
    Near(InView(at), Vector3(1, 0, 0));
    EXPECT_TRUE(cam->hasCustomView());
    RunTo(p, 1.7f);
    EXPECT_EQ(CameraShake::ActiveCount(), 0);
    EXPECT_FALSE(cam->hasCustomView());
    Near(InView(at), Vector3(0, 0, 0));
}

TEST_F(CameraShakeTest, AClampedClipIsCompletedByThePreCullPass) {
    DirectorPlayer* p = Shakes(Vector3(0, 4, 0), Vector3());
    b->gameObject()->SetActive(false);
    p->duration = 1;  // the clip's end is the timeline's: a clamped player never exits it
    p->SetLoopMode(CoreFoundation::LoopMode::Clamp);
    p->Play();
    RunTo(p, 0.5f);
    EXPECT_TRUE(cam->hasCustomView());
    RunTo(p, 1);
    for (int i = 0; i < 3; ++i) Step(0.05);
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_FLOAT_EQ(p->PlaybackTime(), 1);
    EXPECT_EQ(CameraShake::ActiveCount(), 0);
    EXPECT_EQ(CameraShake::RefCount(), 0);
    EXPECT_FALSE(cam->hasCustomView());
}

TEST_F(CameraShakeTest, EdgesOfTheSetAndTheClip) {
    DirectorPlayer* p = Shakes(Vector3(0, 4, 0), Vector3(1, 0, 0));
    // No length: the curves are read at their end, never at 0/0.
    a->duration = 0;
    a->positionCurve = std::make_shared<engine::AnimationCurve>(std::vector<engine::Keyframe>{{0, 0}, {1, 0.5f}});
    a->RunCurve(0);
    Near(InView(Vector3(1, 2, 3)), Vector3(0, 2, 0));
    a->CompleteShake();  // never entered, yet counted by the change above: uncounted again
    EXPECT_EQ(CameraShake::RefCount(), 0);
    EXPECT_FALSE(cam->hasCustomView());

    // A clip destroyed while it shakes leaves the set, and the last one gives the view back.
    a->duration = 1;
    p->Play();
    RunTo(p, 0.75f);
    ASSERT_EQ(CameraShake::ActiveCount(), 2);
    engine::DestroyImmediate(a->gameObject());
    cam->Render();
    EXPECT_EQ(CameraShake::ActiveCount(), 1);
    Near(InView(Vector3(1, 2, 3)), Vector3(1, 0, 0));
    engine::DestroyImmediate(b->gameObject());
    EXPECT_EQ(CameraShake::ActiveCount(), 0);
    EXPECT_EQ(CameraShake::RefCount(), 0);
    EXPECT_FALSE(cam->hasCustomView());
    Step(0.25);  // the player goes on without its items

    // Without a main camera, entering adds nothing.
    camNode->set_tag("Untagged");
    DirectorPlayer* q = Shakes(Vector3(0, 4, 0), Vector3());
    q->Play();
    EXPECT_EQ(CameraShake::ActiveCount(), 0);
}

}  // namespace
}  // namespace directortest
