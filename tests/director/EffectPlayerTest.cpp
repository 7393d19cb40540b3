// The pooled effect player in an object pool: handed out, played by OnUsed, back in the pool when
// it ends, never destroyed by its stop method while it has a pool.
#include "DirectorFixture.h"

#include "director/EffectPlayer.h"
#include "director/DirectorGroup.h"
#include "framework/pool/ObjectSpawner.h"

namespace directortest {
namespace {

class EffectTest : public DirectorFixture {
protected:
    EffectPlayer* Template() {
        EffectPlayer* t = Load<EffectPlayer>(DemoPrefab("TraceEffect"));
        t->gameObject()->SetActive(false);
        return t;
    }
};

TEST_F(EffectTest, APooledEffectPlaysWhenUsedAndReturnsToItsPoolWhenItEnds) {
    CoreFoundation::ObjectSpawner<EffectPlayer*> pool(Template(), 1);
    EffectPlayer* fx = pool.Spawn();
    ASSERT_TRUE(fx);
    EXPECT_EQ(pool.ResidueCount(), 0);
    EXPECT_FALSE(fx->autoPlay);  // set when the pool built it
    CountFinished(fx);
    engine::Ref<engine::GameObject> node = fx->gameObject();

    // The actor group's target is resolved anew on each use.
    auto* hero = engine::GameObject::Create("hero");
    auto* actor = fx->gameObject()->GetComponentInChildren<DirectorActorGroup>(true);
    actor->TargetAgent()->set_Object(hero->transform());
    fx->OnUsed({});
    EXPECT_TRUE(fx->IsPlaying());
    EXPECT_TRUE(node->activeSelf());
    EXPECT_EQ(actor->GetTarget(), hero->transform());
    EXPECT_EQ(Take(), (Lines{"fx:Play", "fx:Enter", "fx:Caching", "fx:Stay 0 w1"}));

    for (int i = 0; i < 8 && fx->IsPlaying(); ++i) Frame();
    EXPECT_FALSE(fx->IsPlaying());
    EXPECT_EQ(finished, 1);
    Frame();
    ASSERT_TRUE(node);  // not destroyed by its stop method
    EXPECT_FALSE(node->activeSelf());
    EXPECT_EQ(pool.ResidueCount(), 1);  // free again
    EXPECT_EQ(pool.Spawn(), fx);

    // Stopped while inactive: not played again until the next use.
    fx->Stop();
    node->SetActive(true);
    EXPECT_FALSE(fx->IsPlaying());
}

TEST_F(EffectTest, RecyclingAPlayingEffectStopsItOnce) {
    CoreFoundation::ObjectSpawner<EffectPlayer*> pool(Template(), 1);
    EffectPlayer* fx = pool.Spawn();
    CountFinished(fx);
    fx->OnUsed({});
    Take();
    EXPECT_TRUE(pool.Recycle(fx));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Take(), Lines{"fx:Restoring"});
    EXPECT_FALSE(fx->gameObject()->activeSelf());
    EXPECT_EQ(pool.ResidueCount(), 1);
}

TEST_F(EffectTest, OutsideAPoolItStopsLikeAPlainPlayer) {
    EffectPlayer* fx = Load<EffectPlayer>(DemoPrefab("TraceEffect"));
    engine::Ref<engine::GameObject> node = fx->gameObject();
    fx->Play();
    fx->Skip();
    Frame();
    EXPECT_FALSE(node);  // its stop method: destroyed
}

TEST_F(EffectTest, ThePlayerIsTheDirectorStoreOfItsVariables) {
    DirectorPlayer* p = Load(DemoPrefab("Trace"));
    auto* db = p->GetType().As<CoreFoundation::INamedDatabase>(static_cast<engine::Object*>(p));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->DatabaseName(), "Director");
    auto speed = std::static_pointer_cast<CoreFoundation::NFloat>(db->GetVariable("speed"));
    ASSERT_TRUE(speed);
    EXPECT_EQ(p->PlaybackSpeed(), 1.0f);
    speed->set_Value(2);  // the player's speed is linked to it
    EXPECT_EQ(p->PlaybackSpeed(), 2.0f);
    p->Play();
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(p->PlaybackTime(), 2.0f / 60);
    Frame();
    EXPECT_FLOAT_EQ(p->PlaybackTime(), 2.0f / 60 + 0.5f);
    p->SetPlaybackSpeed(1);
    EXPECT_EQ(speed->Value(), 1.0f);
}

}  // namespace
}  // namespace directortest
