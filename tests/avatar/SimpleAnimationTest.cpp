// The animation component of world objects without scripts: the clip key, and a request made off
// screen that starts once the renderer is seen, where it would be had it started when asked.
#include <gtest/gtest.h>

#include <memory>

#include "avatar/animation/AnimationHandOns.h"
#include "avatar/animation/SimpleAnimation.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/player/Player.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "world/BaseObject.h"
#include "support/FakeServices.h"
#include "support/NullWorldPeers.h"

namespace {

using namespace vantor;
using avatar::SimpleAnimation;

// The key behaves like group times 2^32 plus the signed id. For group 2 and id -1 that is
// 0x200000000 - 1 = 0x1FFFFFFFF, so the upper half reads 1 and the lower half, taken as signed,
// reads -1. Code that splits a key has to expect this.
TEST(SimpleAnimationKeys, NegativeIdsBorrowFromTheGroupHalf) {
    struct Case {
        int32_t group, id;
        uint64_t key;
    } cases[] = {
        {2, -1, 0x00000001FFFFFFFFull},  // decodes as group 1, id -1
        {1, 3, 0x0000000100000003ull},  {0, 0, 0},
        {-1, 0, 0xFFFFFFFF00000000ull}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF7FFFFFFFull},
    };
    for (const Case& c : cases) {
        uint64_t k = SimpleAnimation::MakeAnimationCode(c.group, c.id);
        EXPECT_EQ(k, c.key) << c.group << "/" << c.id;
    }
    uint64_t k = SimpleAnimation::MakeAnimationCode(2, -1);
    EXPECT_EQ(int32_t(k >> 32), 1);
    EXPECT_EQ(int32_t(uint32_t(k)), -1);
}

std::unique_ptr<engine::AnimationClip> Clip(const char* name, float length, engine::WrapMode wrap) {
    auto c = std::make_unique<engine::AnimationClip>();
    c->set_name(name);
    c->length = length;
    c->wrapMode = wrap;
    // The curve runs from 0 at time 0 to the clip's length at its end, so the bone's x equals the
    // clip time in seconds and the pose can be checked as a time.
    c->SetCurve("Bone", "", "localPosition.x", engine::AnimationCurve::Linear(0, 0, length, length));
    return c;
}

TEST(SimpleAnimationCulling, AnOffScreenRequestStartsWhenSeenAtTheTimeItWouldHaveReached) {
    auto clock = engine::Time::UseManualClock();
    vantor::testing::FakeAppServices services;
    vantor::testing::NullWorldPeers peers;
    avatar::NullAnimationHandOns handOns;
    // Installed as a plain pointer to a local object. It is cleared at the end of the test, after
    // the world object that may use it has been destroyed.
    SimpleAnimation::InstallHandOns(&handOns);
    auto idle = Clip("idle", 1, engine::WrapMode::Loop);
    auto attack = Clip("attack", 2, engine::WrapMode::Once);
    GameWorld::BaseObject* o = GameWorld::BaseObject::New();
    o->Initialize(1, 0, "npc", "obj", nullptr, nullptr);
    // The curves address a child by the path "Bone", so the object needs one with that name for
    // the sampled pose to land on.
    engine::GameObject::Create("Bone")->transform()->SetParent(o->GetTransform(), false);
    auto* body = o->Graph()->AddComponent<engine::SkinnedMeshRenderer>();
    o->SetActive(true);
    auto* a = GameWorld::BaseComponent::Create<SimpleAnimation>(o, 1.0f);
    int id = 0;
    for (engine::AnimationClip* c : {idle.get(), attack.get()}) {
        auto info = std::make_shared<avatar::AnimInfo>();
        info->go = engine::Ref<engine::AnimationClip>(c);
        info->name = c->name();
        a->AddAnimationClipInfo(SimpleAnimation::MakeAnimationCode(1, id), info);
        // Gives idle the id 0 and attack the id 3, both in group 1. These are the numbers the
        // condition and waiting checks use.
        id += 3;
    }
    o->AttachComponent(a);
    a->SetCullingType(1);
    a->SetReady(1);
    a->OnSkinChanged();
    ASSERT_TRUE(a->IsReady());
    // Not seen: even the idle clip waits.
    EXPECT_EQ(a->ConditionId(), -1);
    // The request for clip 0 is held as waiting while the current condition stays -1, meaning no
    // clip has started.
    EXPECT_EQ(a->WaitAnimId(), 0);
    engine::Player player;
    auto frame = [&] {
        clock->Advance(0.1);
        player.RunFrame();
        a->Update();
    };
    frame();
    body->SetVisibleFromCull(true);
    frame();
    EXPECT_EQ(a->ConditionId(), 0);
    body->SetVisibleFromCull(false);
    // Read before the request, as the origin for the expected clip time. Six steps of 0.1 follow,
    // so about 0.6 seconds pass, well inside the 2 second attack.
    const float asked = engine::Time::time();
    EXPECT_TRUE(a->Play(3, 1, true, true, -1, nullptr));
    EXPECT_EQ(a->ConditionId(), 0);  // the idle clip goes on
    EXPECT_EQ(a->WaitAnimId(), 3);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(a->WaitAnimId(), 3);
    body->SetVisibleFromCull(true);
    // The same steps as the frame helper, written out so the time can be read between the player's
    // frame and the component's update.
    clock->Advance(0.1);
    player.RunFrame();
    const float now = engine::Time::time();
    a->Update();
    EXPECT_EQ(a->ConditionId(), 3);
    EXPECT_NEAR(a->GetAnimTime(), now - asked, 1e-4f);
    // The engine's state was sampled at once: the bone shows the clip at that time.
    EXPECT_NEAR(o->GetTransform()->Find("Bone")->localPosition().x, now - asked, 1e-4f);
    o->Destroy();
    SimpleAnimation::InstallHandOns(nullptr);
}

}  // namespace
