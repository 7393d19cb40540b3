#include "SceneTestSupport.h"
#include "engine/animation/Animation.h"

namespace scenetest {
namespace {

using namespace vantor::engine;

// Clips added by name start from time 0 by that name; an unknown name starts nothing and keeps
// what plays; Rewind puts back only the clip of its name.
TEST_F(SceneFixture, AnimationPlaysAndRewindsClipsByTheNameTheyWereAddedUnder) {
    auto* anim = GameObject::Create("gate")->AddComponent<Animation>();
    anim->AddClip("open", 2, WrapMode::Once);
    EXPECT_FALSE(anim->Play(std::string("open-wide")));
    EXPECT_FALSE(anim->isPlaying());
    ASSERT_TRUE(anim->Play(std::string("open")));
    AnimationState* s = anim->playingState();
    EXPECT_EQ(s->name, "open");
    EXPECT_EQ(s->length, 2);
    EXPECT_EQ(s->wrapMode, WrapMode::Once);
    s->time = 1.5f;
    anim->Rewind("shut");
    EXPECT_EQ(s->time, 1.5f);
    EXPECT_FALSE(anim->Play(std::string("shut")));
    EXPECT_EQ(anim->playingState(), s);
    anim->Rewind("open");
    EXPECT_EQ(s->time, 0);
}

}  // namespace
}  // namespace scenetest
