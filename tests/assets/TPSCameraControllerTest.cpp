// The play camera on the manual clock: eased turn, follow, zoom and pitch, the three smoothing
// modes, and the fading of "HideBuilding" scenery between the camera and its target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "support/NullAssetsServices.h"

namespace {

using namespace vantor;
using engine::GameObject;
using engine::Vector3;
using Mode = assets::TPSCameraSmoothMode;

constexpr int kHideLayer = 12;

struct TPSCamera : ::testing::Test {
    void SetUp() override {
        clock = engine::Time::UseManualClock();
        engine::TagManager::SetLayerName(kHideLayer, "HideBuilding");
        GameObject* cam = GameObject::Create("Camera");
        cam->AddComponent<engine::Camera>();
        manager = cam->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        manager->hidePlayerOccParams->shaderHideOccScene = &fadeShader;
        target = GameObject::Create("Player");
        tps = std::make_shared<assets::TPSCameraController>();
        manager->SetController(tps);
        tps->SetFollowTarget(target);
        // Level view 10 m behind the target.
        tps->SetPitch(0);
        tps->SetZoom(10);
        tps->SkipAnimation();
    }
    void TearDown() override {
        manager->SetController(nullptr);
        tps.reset();
        engine::SceneManager::UnloadAll();  // the cases of one test each start from an empty scene
        engine::TagManager::Reset();
        engine::Time::UseManualClock();
    }
    void Frame(double dt = 1.0 / 60) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
        tps->OnLateUpdating();
        engine::Time::EndFrame();
    }
    Vector3 CameraPos() const { return manager->transform()->position(); }
    // A wall slab on the fading layer, across the line of sight at depth z.
    engine::MeshRenderer* Occluder(float z) {
        GameObject* go = GameObject::Create("Wall");
        go->set_layer(kHideLayer);
        go->transform()->set_position(Vector3(0, 0, z));
        go->AddComponent<engine::BoxCollider>()->size = Vector3(2, 2, 0.1f);
        auto* r = go->AddComponent<engine::MeshRenderer>();
        r->set_sharedMaterial(&wallMaterial);
        return r;
    }
    float Alpha(engine::Renderer* r) const {
        return r->sharedMaterial()->GetColor(engine::Shader::PropertyToID("_BaseColor")).a;
    }

    std::shared_ptr<engine::ManualClock> clock;
    assets::CameraManager* manager = nullptr;
    GameObject* target = nullptr;
    std::shared_ptr<assets::TPSCameraController> tps;
    engine::Shader fadeShader;
    engine::Material wallMaterial;
    vantor::testing::NullAssetsServices assetsServices;
};

TEST_F(TPSCamera, FollowIsCriticallyDampedAndFarJumpsSnap) {
    EXPECT_LT(Vector3::Distance(CameraPos(), Vector3(0, 0, -10)), 1e-4f);
    // A 10 m jump: within a centimetre of the exact critically damped path.
    target->transform()->set_position(Vector3(10, 0, 0));
    const double omega = 20;
    double worst = 0;
    for (int i = 1; i <= 60; ++i) {
        Frame();
        double t = i / 60.0;
        double exact = 10 + (-10 + (0 + omega * -10) * t) * std::exp(-omega * t);
        worst = std::max(worst, std::fabs(tps->currentPosition.x - exact));
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_GT(worst, 0.001);  // the rational approximation, not an exact copy of the target
    // Past 63.2 m the point is taken at once and the velocity dropped.
    target->transform()->set_position(Vector3(10, 0, 64));
    Frame();
    EXPECT_EQ(tps->currentPosition, Vector3(10, 0, 64));
    EXPECT_EQ(tps->movementVelocity, Vector3::zero());
}

TEST_F(TPSCamera, TurnsFollowTheTrapezoidProfile) {
    // 90 degrees at 180000 deg/s^2: 2 * sqrt(90 / 180000) s.
    tps->SetYaw(90);
    const float dt = 1e-4f;
    float elapsed = 0;
    do {
        tps->ProcessRotation(dt);
        elapsed += dt;
    } while (tps->rotateCurrentSpeed != 0 && elapsed < 1);
    EXPECT_NEAR(elapsed, 0.0447f, 2e-4f);
    EXPECT_LT((tps->currentDirection - Vector3(1, 0, 0)).sqrMagnitude(), 1e-10f);
    // A non-positive acceleration completes the turn in one step instead of dividing by zero.
    for (float a : {0.0f, -5.0f}) {
        tps->RotateAcceleration = a;
        tps->SetYaw(a == 0 ? 180 : 270);
        tps->ProcessRotation(1.0f / 60);
        Vector3 want = a == 0 ? Vector3(0, 0, -1) : Vector3(-1, 0, 0);
        EXPECT_LT((tps->currentDirection - want).sqrMagnitude(), 1e-10f) << a;
        EXPECT_TRUE(std::isfinite(tps->rotateCurrentSpeed));
    }
}

TEST_F(TPSCamera, ZoomAndPitchEaseAndSkipCompletesThem) {
    tps->SetZoom(12);
    EXPECT_EQ(tps->ZoomValue(), 10);  // the current distance until the easing moves it
    Frame(0.25);
    EXPECT_FLOAT_EQ(tps->ZoomValue(), 10.25f);  // 1 unit per second
    // After a pitch change the skip completes the turn toward the old pitch, then snaps the pitch:
    // the view reaches the new pitch only through the following frames.
    tps->SetPitch(30);
    tps->SkipAnimation();
    EXPECT_EQ(tps->PitchAngle(), 30);
    EXPECT_EQ(tps->ZoomValue(), 12);
    EXPECT_LT((tps->currentDirection - Vector3(0, 0, 1)).sqrMagnitude(), 1e-10f);
    Frame();
    Frame();
    EXPECT_NEAR(Vector3::Angle(tps->currentDirection, Vector3(0, -0.5f, 0.8660254f)), 0, 0.01f);
}

TEST_F(TPSCamera, SmoothModes) {
    // Never: snapped to the requested pose every frame.
    tps->SmoothMode = Mode::Never;
    tps->SetPitch(20);
    Frame();
    EXPECT_EQ(tps->PitchAngle(), 20);
    // Always: eased at 1 degree per second.
    tps->SmoothMode = Mode::Always;
    tps->SetPitch(21);
    Frame(0.25);
    EXPECT_FLOAT_EQ(tps->PitchAngle(), 20.25f);
    tps->SetPitch(0);
    tps->SkipAnimation();
    tps->SkipAnimation();  // the first completed the turn toward the old pitch
    // Threshold: errors under the limits snap, and no occluder is tested in those frames.
    tps->SmoothMode = Mode::Threshold;
    Occluder(-5);
    target->transform()->set_position(Vector3(0.05f, 0, 0));
    Frame();
    EXPECT_FALSE(tps->thresholdSmoothing);
    EXPECT_LT(Vector3::Distance(CameraPos(), Vector3(0.05f, 0, -10)), 1e-4f);
    EXPECT_EQ(tps->hideOccCount(), 0u);
    // A larger error starts the easing from where the camera stands ...
    target->transform()->set_position(Vector3(1, 0, 0));
    Frame();
    EXPECT_TRUE(tps->thresholdSmoothing);
    EXPECT_GT(Vector3::Distance(CameraPos(), Vector3(1, 0, -10)), 0.1f);
    EXPECT_EQ(tps->hideOccCount(), 1u);
    // ... until every error is under the fixed settle limits.
    for (int i = 0; i < 120 && tps->thresholdSmoothing; ++i) Frame();
    EXPECT_FALSE(tps->thresholdSmoothing);
    EXPECT_LT(Vector3::Distance(CameraPos(), Vector3(1, 0, -10)), 0.002f);
}

TEST_F(TPSCamera, OccludersFadeAndComeBack) {
    // Twelve walls in the cast: only the nearest ten are faded.
    std::vector<engine::MeshRenderer*> walls;
    for (int i = 0; i < 12; ++i) walls.push_back(Occluder(-9 + i * 0.5f));
    Frame();
    ASSERT_EQ(tps->hideOccCount(), 10u);
    for (int i = 0; i < 12; ++i) {
        if (i < 10) {
            EXPECT_EQ(walls[i]->sharedMaterial()->shader(), &fadeShader) << i;
            EXPECT_FLOAT_EQ(Alpha(walls[i]), 0.2f) << i;
        } else {
            EXPECT_EQ(walls[i]->sharedMaterial(), &wallMaterial) << i;
        }
    }
    // Out of the way: one frame to count down, then 2 s back to opaque, then the material returns.
    for (auto* w : walls) w->transform()->set_position(Vector3(0, 50, 0));
    Frame();
    EXPECT_FLOAT_EQ(Alpha(walls[0]), 0.2f);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_NEAR(Alpha(walls[0]), 0.6f, 1e-4f);
    // Hit again mid-fade: back to the faded colour.
    walls[0]->transform()->set_position(Vector3(0, 0, -9));
    Frame();
    EXPECT_FLOAT_EQ(Alpha(walls[0]), 0.2f);
    walls[0]->transform()->set_position(Vector3(0, 50, 0));
    for (int i = 0; i < 125; ++i) Frame();
    EXPECT_EQ(tps->hideOccCount(), 0u);
    for (auto* w : walls) EXPECT_EQ(w->sharedMaterial(), &wallMaterial);
}

TEST_F(TPSCamera, EveryWayOfLettingGoRestoresTheOccluders) {
    enum Way { ClearTarget, Disable, Replace, NoShader };
    for (Way way : {ClearTarget, Disable, Replace, NoShader}) {
        if (way != ClearTarget) {  // a fresh camera for each way
            TearDown();
            SetUp();
        }
        engine::MeshRenderer* wall = Occluder(-5);
        Frame();
        ASSERT_EQ(tps->hideOccCount(), 1u) << way;
        switch (way) {
            case ClearTarget:
                tps->SetFollowTarget(nullptr);
                Frame();
                break;
            case Disable:
                tps->IsEnabled = false;
                manager->UpdateCameraPos();  // the manager's late step
                break;
            case Replace: manager->SetController(nullptr); break;
            case NoShader:
                // No shader: no cast and no count-down, so the wall stays faded until the target goes.
                manager->hidePlayerOccParams->shaderHideOccScene = nullptr;
                for (int i = 0; i < 125; ++i) Frame();
                EXPECT_EQ(tps->hideOccCount(), 1u);
                tps->SetFollowTarget(nullptr);
                Frame();
                break;
        }
        EXPECT_EQ(tps->hideOccCount(), 0u) << way;
        EXPECT_EQ(wall->sharedMaterial(), &wallMaterial) << way;
    }
}

}  // namespace
