// The story camera: timed linear steps of yaw, pitch, zoom and look-at point with their
// callbacks, the reset that ends them, and camera clips through the clip component's seam.
#include "SceneFixture.h"
#include "avatar/scene/SceneServices.h"
#include "avatar/scene/StoryCameraController.h"
#include "engine/scene/Transform.h"

namespace avatarscenetest {
namespace {

using avatar::StoryCameraController;
using engine::Vector3;

// The clip component as the story camera sees it: which calls came, and the callbacks of each play.
struct FakeClips : avatar::ICameraClips {
    bool player = false, playing = false;
    std::vector<std::string> clips, calls;
    engine::Object* asset = nullptr;  // what a load hands back
    struct PlayCall {
        std::string name;
        bool queued;
        Done started, ended;
    };
    std::vector<PlayCall> plays;
    bool HasPlayer(engine::Camera*) override { return player; }
    void AddPlayer(engine::Camera*) override {
        player = true;
        calls.push_back("AddPlayer");
    }
    bool HasClip(engine::Camera*, const std::string& n) override {
        return std::find(clips.begin(), clips.end(), n) != clips.end();
    }
    void LoadClip(const std::string& path, std::function<void(engine::Object*)> loaded) override {
        calls.push_back("Load " + path);
        loaded(asset);
    }
    void AddClip(engine::Camera*, engine::Object*, const std::string& n) override {
        clips.push_back(n);
        calls.push_back("AddClip " + n);
    }
    void EnablePlayer(engine::Camera*) override { calls.push_back("Enable"); }
    bool IsPlaying(engine::Camera*) override { return playing; }
    void Play(engine::Camera*, const std::string& n, bool queued, Done started, Done ended) override {
        calls.push_back((queued ? "Queue " : "Play ") + n);
        plays.push_back({n, queued, std::move(started), std::move(ended)});
    }
    void StopAll(engine::Camera*) override {
        calls.push_back("StopAll");
        for (auto& p : plays)
            if (p.ended) p.ended();
    }
};

struct StoryCameraTest : SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        avatar::SceneServices::Install({&clips});
        story = std::make_shared<StoryCameraController>();
        manager->SetController(story);
        Step();  // the manager hands the controller its observe pitch and zoom once
    }
    void TearDown() override {
        avatar::SceneServices::Clear();
        SceneFixture::TearDown();
    }
    FakeClips clips;
    std::shared_ptr<StoryCameraController> story;
};

TEST_F(StoryCameraTest, ALinearTurnEndsExactlyAndCallsBackOnce) {
    story->SetYawAngle(10);
    int calls = 0;
    story->CameraRotation(90, 2, [&] { ++calls; });
    Step(0.25);  // the step that the frame loop's clock shows next
    const float first = story->YawAngle();
    for (int i = 0; i < 4; ++i) Step(0.25);
    EXPECT_NEAR(story->YawAngle() - first, 45, 1e-3f);  // 45 degrees a second
    for (int i = 0; i < 8; ++i) Step(0.25);
    EXPECT_EQ(story->YawAngle(), 100.0f);
    EXPECT_EQ(calls, 1);
    // The camera sits at the look-at point less the view times the zoom, facing along it.
    engine::Transform* t = camNode->transform();
    Vector3 behind = story->currentPosition - story->currentDirection * story->ZoomValue();
    EXPECT_LT((t->position() - behind).magnitude(), 1e-4f);
    EXPECT_LT((t->forward() - story->currentDirection.normalized()).magnitude(), 1e-4f);
}

TEST_F(StoryCameraTest, AStepStartedFromACallbackOfItsOwnKindIsCancelled) {
    int second = 0, zoomDone = 0;
    story->SetZoomValue(15);
    story->CameraRotation(30, 0.5f, [&] {
        story->CameraRotation(30, 0.5f, [&] { ++second; });  // same kind: cancelled at once
        story->CameraDistance(-5, 0.5f, [&] { ++zoomDone; });  // another kind: runs
    });
    for (int i = 0; i < 12; ++i) Step(0.25);
    EXPECT_EQ(story->YawAngle(), 30.0f);
    EXPECT_FALSE(story->rotation.Active);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(zoomDone, 1);
    EXPECT_EQ(story->ZoomValue(), 10.0f);
}

TEST_F(StoryCameraTest, ResetEndsEveryStepAtItsTargetWithoutCallbacks) {
    int calls = 0;
    story->SetZoomValue(15);
    story->SetPitchAngle(45);
    Step(0.25);  // the camera takes them at once
    story->CameraDistance(5, 1, [&] { ++calls; });
    story->CameraOblique(10, 1, [&] { ++calls; });
    Step(0.25);
    Step(0.25);
    story->ResetCameraController();
    EXPECT_EQ(story->ZoomValue(), 20.0f);
    EXPECT_EQ(story->PitchAngle(), 55.0f);
    for (int i = 0; i < 8; ++i) Step(0.25);
    EXPECT_EQ(story->ZoomValue(), 20.0f);
    EXPECT_EQ(story->PitchAngle(), 55.0f);

    // Cut off during a move, the camera lands at the move's end and the next frames keep it
    // there rather than where the move was cut off.
    story->CameraMove(Vector3(0, 0, 10), 1, [&] { ++calls; });
    story->CameraDistance(-10, 1, [&] { ++calls; });
    Step(0.25);
    Step(0.25);
    story->ResetCameraController();
    const Vector3 placed = camNode->transform()->position();
    EXPECT_LT((placed - (Vector3(0, 0, 10) - camNode->transform()->forward() * 10)).magnitude(), 1e-4f);
    for (int i = 0; i < 8; ++i) Step(0.25);
    EXPECT_EQ(calls, 0);
    EXPECT_LT((camNode->transform()->position() - placed).magnitude(), 1e-3f);
    EXPECT_EQ(story->FollowPosition, Vector3(0, 0, 10));
}

TEST_F(StoryCameraTest, AMoveLeavesTheFollowedCharacterAndGlides) {
    engine::GameObject* hero = engine::GameObject::Create("Hero");
    hero->transform()->set_position(Vector3(3, 0, 0));
    story->SetFollowTarget(hero);
    Step(0.25);
    EXPECT_EQ(story->currentPosition, Vector3(3, 0, 0));
    int done = 0;
    story->CameraMove(Vector3(3, 0, 10), 1, [&] { ++done; });
    EXPECT_EQ(story->FollowTarget(), nullptr);
    EXPECT_EQ(story->FollowPosition, Vector3(3, 0, 0));
    std::vector<float> z;
    for (int i = 0; i < 8; ++i) {
        Step(0.25);
        z.push_back(story->currentPosition.z);
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(story->currentPosition, Vector3(3, 0, 10));
    EXPECT_TRUE(std::is_sorted(z.begin(), z.end()));
    EXPECT_GT(std::count_if(z.begin(), z.end(), [](float v) { return v > 0 && v < 10; }), 1);  // glides
    hero->transform()->set_position(Vector3(-50, 0, 0));
    Step(0.25);
    EXPECT_EQ(story->currentPosition, Vector3(3, 0, 10));  // no longer follows
}

TEST_F(StoryCameraTest, CameraClipsByPlayType) {
    const std::string noPlaying = "[TPSCameraController.onCameraAnimationPlay] is no playing!__type:1";
    // No component yet: one is added; no clip asset: the load says so and nothing plays.
    story->CameraAnimationPlay("Cam/intro.anim", 0);
    EXPECT_EQ(Count("[TPSCameraController.CameraAnimationPlay] MainCamera creat a Animation Component!"), 1);
    EXPECT_EQ(Count("[TPSCameraController.CameraAnimationLoaded] AnimationClip is no exist!"), 1);
    EXPECT_TRUE(clips.plays.empty());
    EXPECT_TRUE(story->IsEnabled);

    // A clip that had to be loaded switches the controller off and plays with its callbacks.
    engine::GameObject* clipAsset = engine::GameObject::Create("clip");
    clips.asset = clipAsset;
    int started = 0, ended = 0;
    story->CameraAnimationPlay(
        "Cam/intro.anim", 0, [&] { ++started; }, [&] { ++ended; });
    EXPECT_FALSE(story->IsEnabled);
    EXPECT_EQ(clips.calls, (std::vector<std::string>{"AddPlayer", "Load Cam/intro.anim", "Load Cam/intro.anim",
                                                     "AddClip Cam/intro.anim", "Enable", "Play Cam/intro.anim"}));
    ASSERT_EQ(clips.plays.size(), 1u);
    clips.plays[0].started();
    EXPECT_EQ(started, 1);
    clips.plays[0].ended();
    story->CameraAnimationStopAll();  // ended once, whether it ends or is stopped
    EXPECT_EQ(ended, 1);

    // A clip already on the camera: no load, the controller's state unchanged.
    story->IsEnabled = true;
    clips.calls.clear();
    story->CameraAnimationPlay("Cam/intro.anim", 1);
    EXPECT_EQ(Count(noPlaying), 1);
    clips.playing = true;
    story->CameraAnimationPlay("Cam/intro.anim", 1, {}, [] { throw std::runtime_error("bad end"); });
    story->CameraAnimationPlay("Cam/intro.anim", 7);
    EXPECT_EQ(Count("[TPSCameraController.onCameraAnimationPlay] type 7 is no exist!"), 1);
    EXPECT_EQ(clips.calls, (std::vector<std::string>{"Enable", "Enable", "Queue Cam/intro.anim", "Enable"}));
    EXPECT_TRUE(story->IsEnabled);
    clips.plays.back().ended();  // a failing callback is logged, the camera goes on
    EXPECT_EQ(Count("bad end"), 1);
}

}  // namespace
}  // namespace avatarscenetest
