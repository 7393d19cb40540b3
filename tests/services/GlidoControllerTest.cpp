// The tween controller's animation: its bound tweens, the mirrored backwards walk and the tie
// rules, on the manual clock (no script table: the reports only log that it is missing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/player/Player.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "services/modules/GlidoController.h"

using namespace vantor;
using engine::Tween;

namespace {

class GlidoControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = engine::Time::UseManualClock();
        node = engine::GameObject::Create("Anim");
    }
    void TearDown() override { engine::Time::UseManualClock(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(0.1);
            player.RunFrame();
        }
    }
    // A tween of the node ending at delay + duration.
    Tween Make(float delay, float duration) {
        return Tween::LocalMoveAxis(node->transform(), 0, 1, duration).SetDelay(delay).SetAutoKill(false);
    }
    std::shared_ptr<engine::ManualClock> clock;
    engine::Player player;
    engine::GameObject* node = nullptr;
};

TEST_F(GlidoControllerTest, BackwardsWalkReversesEachTweenAtTheMirrorOfItsEnd) {
    Tween ends1 = Make(0, 1), ends3 = Make(1, 2), ends2 = Make(0.5f, 1.5f);
    auto* ctrl = node->AddComponent<services::GlidoController>();
    ASSERT_EQ(ctrl->listTween().size(), 3u);
    EXPECT_FLOAT_EQ(ctrl->maxEndDelay(), 3);
    EXPECT_EQ(ctrl->listTween()[0].tween, ends3);  // latest end first
    EXPECT_EQ(ctrl->listTween()[2].tween, ends1);
    Frames(31);  // every tween complete
    ctrl->PlayBackwards();
    Frames(1);
    EXPECT_TRUE(ends3.IsBackwards());
    EXPECT_FALSE(ends2.IsBackwards());
    Frames(8);  // 0.9 s
    EXPECT_FALSE(ends2.IsBackwards());
    Frames(2);  // past 1 s
    EXPECT_TRUE(ends2.IsBackwards());
    EXPECT_FALSE(ends1.IsBackwards());
    Frames(10);  // past 2 s
    EXPECT_TRUE(ends1.IsBackwards());
    EXPECT_FALSE(ctrl->walking());
    Frames(11);  // the earliest tween is back at its start: the rewind step
    EXPECT_FLOAT_EQ(node->transform()->localPosition().x, 0);
    EXPECT_FALSE(ctrl->walking());
    for (const auto& info : ctrl->listTween()) EXPECT_FALSE(info.playingBackwards);
}

TEST_F(GlidoControllerTest, PlayStopsTheWalkAndTweensAlreadyReversingKeepGoing) {
    Tween early = Make(0, 1), late = Make(0, 3);
    auto* ctrl = node->AddComponent<services::GlidoController>();
    Frames(31);
    ctrl->PlayBackwards();
    Frames(1);
    EXPECT_TRUE(late.IsBackwards());
    ctrl->Play();
    EXPECT_FALSE(ctrl->walking());
    Frames(25);  // past the 2 s at which the early one would have reversed
    EXPECT_FALSE(early.IsBackwards());
    EXPECT_TRUE(late.IsBackwards());
}

TEST_F(GlidoControllerTest, TiesGoToTheFirstListedAndInitialisingAgainChangesNothing) {
    std::vector<std::string> starts;
    Make(0, 1).OnStart([&] { starts.push_back("first"); });
    Tween second = Make(0, 2).OnStart([&] { starts.push_back("second"); });
    Make(1, 1).OnComplete([&] { starts.push_back("sameEnd complete"); });
    second.OnComplete([&] { starts.push_back("second complete"); });
    auto* ctrl = node->AddComponent<services::GlidoController>();  // its wake step binds them
    Frames(25);
    // The first-listed earliest starter lost its own start callback to the controller; of the two
    // latest enders (2 s), the first listed lost its completion.
    EXPECT_EQ(starts, (std::vector<std::string>{"second", "sameEnd complete"}));
    Make(0, 5);
    EXPECT_TRUE(ctrl->InitCallbacks(node));
    EXPECT_EQ(ctrl->listTween().size(), 3u);
    EXPECT_FLOAT_EQ(ctrl->maxEndDelay(), 2);

    engine::GameObject* bare = engine::GameObject::Create("Bare");
    auto* none = bare->AddComponent<services::GlidoController>();
    EXPECT_TRUE(none->listTween().empty());
    EXPECT_TRUE(none->InitCallbacks(bare));  // marked initialised by its wake step
}

}  // namespace
