// The story camera's clips on the main camera's engine clip component: play at once or queued,
// the camera moving by the clip, and each play's callbacks once whether it ends or is stopped.
#include "SceneFixture.h"
#include "avatar/scene/CameraClips.h"
#include "avatar/scene/StoryCameraController.h"
#include "engine/animation/Animation.h"
#include "engine/scene/Transform.h"

namespace avatarscenetest {
namespace {

using avatar::StoryCameraController;

struct CameraClipsTest : SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        avatar::SceneServices::Install({&clips});
        story = std::make_shared<StoryCameraController>();
        manager->SetController(story);
        Step();
        story->IsEnabled = false;  // what a loaded clip does: the clip moves the camera, not the steps
        pan = MakeClip("pan", 1, 10);
        tilt = MakeClip("tilt", 0.5f, -4);
        clips.AddPlayer(cam);
        anim()->AddClip(pan.get(), "Cam/pan.anim");
        anim()->AddClip(tilt.get(), "Cam/tilt.anim");
    }
    void TearDown() override {
        avatar::SceneServices::Clear();
        SceneFixture::TearDown();
    }
    // A one-shot clip moving the camera node's x from 0 to `to` over `length` seconds.
    static std::unique_ptr<engine::AnimationClip> MakeClip(const std::string& name, float length, float to) {
        auto c = std::make_unique<engine::AnimationClip>();
        c->set_name(name);
        c->length = length;
        c->wrapMode = engine::WrapMode::Once;
        c->SetCurve("", "", "localPosition.x", engine::AnimationCurve::Linear(0, 0, length, to));
        return c;
    }
    engine::Animation* anim() const { return camNode->GetComponent<engine::Animation>(); }
    float X() const { return camNode->transform()->localPosition().x; }
    // Plays `name` with callbacks that write "<tag> start" and "<tag> end" into `events`.
    void Play(const std::string& name, int type, const std::string& tag) {
        story->CameraAnimationPlay(
            name, type, [this, tag] { events.push_back(tag + " start"); },
            [this, tag] { events.push_back(tag + " end"); });
    }

    avatar::CameraClips clips;
    std::shared_ptr<StoryCameraController> story;
    std::unique_ptr<engine::AnimationClip> pan, tilt;
    std::vector<std::string> events;
};

TEST_F(CameraClipsTest, AClipPlayedAtOnceMovesTheCameraAndCallsBackOnce) {
    EXPECT_FALSE(anim()->playAutomatically);
    Play("Cam/pan.anim", 0, "pan");
    EXPECT_EQ(events, (std::vector<std::string>{"pan start"}));
    Step(0.25);
    Step(0.25);
    EXPECT_NEAR(X(), 5, 1e-3f);  // halfway through the clip
    for (int i = 0; i < 4; ++i) Step(0.25);
    EXPECT_NEAR(X(), 10, 1e-3f);  // its last frame
    EXPECT_EQ(events, (std::vector<std::string>{"pan start", "pan end"}));
    story->CameraAnimationStopAll();  // already ended: no second call
    Step(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"pan start", "pan end"}));
}

TEST_F(CameraClipsTest, QueuedAndReplacingPlaysEachEndOnce) {
    // Queued behind a playing clip: starts when the first ends.
    Play("Cam/pan.anim", 0, "pan");
    Play("Cam/tilt.anim", 1, "tilt");
    EXPECT_EQ(events, (std::vector<std::string>{"pan start"}));
    for (int i = 0; i < 5; ++i) Step(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"pan start", "pan end", "tilt start"}));
    EXPECT_LT(X(), 0);  // the tilt clip drives the camera now
    for (int i = 0; i < 3; ++i) Step(0.25);
    EXPECT_EQ(events.back(), "tilt end");
    EXPECT_EQ(events.size(), 4u);

    // Played at once over a playing clip: the first is stopped, its end called once.
    events.clear();
    Play("Cam/pan.anim", 0, "pan");
    Step(0.25);
    Play("Cam/tilt.anim", 0, "tilt");
    EXPECT_EQ(events, (std::vector<std::string>{"pan start", "pan end", "tilt start"}));
    EXPECT_FALSE(anim()->IsPlaying("Cam/pan.anim"));

    // Stopping all ends the playing and the waiting play, once each.
    events.clear();
    Play("Cam/pan.anim", 1, "queued");
    story->CameraAnimationStopAll();
    for (int i = 0; i < 4; ++i) Step(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"tilt end", "queued end"}));
    EXPECT_FALSE(anim()->isPlaying());
}

TEST_F(CameraClipsTest, APlayStoppedOrRemovedBehindTheWatchHasEnded) {
    // The component stopped directly (a script): the playing and the waiting play end.
    Play("Cam/pan.anim", 0, "pan");
    Play("Cam/tilt.anim", 1, "tilt");
    anim()->Stop();
    Step(0.25);
    Step(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"pan start", "pan end", "tilt end"}));

    events.clear();
    Play("Cam/pan.anim", 0, "pan");
    anim()->RemoveClip("Cam/pan.anim");
    Step(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"pan start", "pan end"}));
    // A callback that fails is logged; the watch goes on.
    story->CameraAnimationPlay("Cam/tilt.anim", 0, {}, [] { throw std::runtime_error("bad end"); });
    for (int i = 0; i < 3; ++i) Step(0.25);
    EXPECT_EQ(Count("bad end"), 1);
    EXPECT_EQ(camNode->GetComponent<avatar::CameraClipWatch>()->Watched(), 0u);
}

}  // namespace
}  // namespace avatarscenetest
