// The presentation animators on the manual clock: item throws, pick flights, trace moves and track
// riding.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBatcher.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "TemplateLoader.h"
#include "avatar/atoms/AutoTrackAnimator.h"
#include "avatar/atoms/DropAnimation.h"
#include "avatar/atoms/FlyObject.h"
#include "avatar/atoms/TraceAnimation.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/core/Callable.h"
#include "engine/math/Mathf.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"
#include "support/FakeServices.h"
#include "support/NullWorldPeers.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace atomstest {

using namespace vantor;
using avatar::AutoTrackAnimator;
using avatar::DropAnimation;
using avatar::PickItems;
using avatar::TraceAnimation;
using engine::GameObject;
using engine::Vector3;
using GameWorld::BaseObject;

// Compares axis by axis, so a failure names the axis that is off. Passing an eps of 0 demands the
// exact value, which the trace tests use for a finished move.
void Near(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Path assets by name, answered a frame later.
class Paths : public avatartest::TemplateLoader {};

// Ignores its arguments and only counts, so a test can tell one completion from two or from none.
struct Calls : engine::Callable {
    int calls = 0;
    void Invoke(std::span<const engine::Variant>, std::vector<engine::Variant>&) override { ++calls; }
};

// Puts the code under test on a clock that moves only by Tick, with captured logs and assets
// served from a map. The animators are reached through Instance() or static calls and outlive a
// test, so a test sets the speeds or offsets its numbers depend on.
class Atoms : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        engine::Application::SetPlaying(true);
        // Steps as long as Tick(1) have to reach the animators whole, as one frame's delta.
        engine::Time::set_maximumDeltaTime(1000);
        loader = std::make_shared<Paths>();
        assets::AssetManager::SetLoader(loader);
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        // Asset loading is driven from the player's input hook, so running a frame also moves
        // pending loads along.
        player->onInput = [] { assets::AssetManager::Update(); };
        // One frame runs before the test body, so no test begins on the player's first frame.
        Tick(0.1);
    }
    // The player goes first, since its hook calls into the asset manager. The rest puts back
    // process-wide state, which would otherwise carry this test's routines, muted console and
    // clock into the next one.
    void TearDown() override {
        player.reset();
        BaseObject::assetLoader().Reset();
        engine::RoutineScheduler::Main().StopEverything();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }
    void Tick(double dt) {
        // The clock moves before the frame runs, so the frame sees the new time. Pooled assets are
        // updated last, after the loads of that frame.
        clock->Advance(dt);
        player->RunFrame();
        GameWorld::PooledAssets::Update();
    }
    int Logged(const std::string& m) const {
        int n = 0;
        // Skips the first two characters of a captured line and compares all the rest, so a
        // message must be given in full, down to a trailing space. A line shorter than two
        // characters would make substr throw.
        for (auto& l : log->lines) n += l.substr(2) == m;
        return n;
    }
    BaseObject* Object(const std::string& name, Vector3 at = {}) {
        BaseObject* o = BaseObject::New();
        o->Initialize(0, 0, "npc", name, nullptr, nullptr);
        o->GetTransform()->set_position(at);
        return o;
    }
    // A path asset: the default clip moves the child "track" along x from 0 to 2 over 1 s.
    void AddPath(const std::string& name, bool withTrack = true) {
        GameObject* t = GameObject::CreateDetached(name);
        // Without this child the asset still loads, but there is no node to ride, which is the
        // case the missing-track test needs.
        if (withTrack) GameObject::CreateDetached("track")->transform()->SetParent(t->transform());
        auto clip = std::make_unique<engine::AnimationClip>();
        clip->set_name("ride");
        clip->length = 1;
        // The line gives x = 2t, the source of the riding tests' numbers: 0.25 s is x 0.5 and 0.5
        // s is x 1.
        clip->SetCurve("track", "", "localPosition.x", engine::AnimationCurve::Linear(0, 0, 1, 2));
        t->AddComponent<engine::Animation>()->set_clip(clip.get());
        // The component was handed a bare pointer, so the fixture keeps the clip alive until the
        // test object is destroyed.
        clips.push_back(std::move(clip));
        loader->templates[name] = t;
    }
    std::shared_ptr<AutoTrackAnimator> Loaded(const std::string& name) {
        auto a = AutoTrackAnimator::Create();
        a->Load(name, nullptr);
        BaseObject::assetLoader().Begin();
        // The limit of five frames keeps a load that never answers from hanging the test; the
        // check below then reports it.
        for (int i = 0; i < 5 && a->Loading(); ++i) Tick(0.1);
        EXPECT_FALSE(a->Loading());
        return a;
    }
    // One frame of the object registry's track step.
    void TrackFrame(double dt) {
        // Time has to advance before the track step, which works from the state this frame leaves
        // behind.
        Tick(dt);
        AutoTrackAnimator::Update();
    }

    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    vantor::testing::FakeAppServices services;
    vantor::testing::NullWorldPeers peers;
    std::shared_ptr<Paths> loader;
    std::unique_ptr<engine::Player> player;
    // Owns the clips that the path templates' components point to.
    std::vector<std::unique_ptr<engine::AnimationClip>> clips;
};

// ---- throws ----

TEST_F(Atoms, AThrowsArcFollowsFromGravityHeightAndDistance) {
    DropAnimation& d = DropAnimation::Instance();
    // g 10, h 0.45, landing 1.35 below and 0.9 away: up 0.3 s, down 0.6 s.
    auto r = d.Arc({0, 0, 0}, {0.9f, -1.35f, 0}, 0.45f);
    // The rise speed is the root of 2 * 10 * 0.45 = 9, so 3, and 3 / 10 gives the 0.3 s up.
    EXPECT_NEAR(r.vSpeed, 3, 1e-4);
    // The fall is measured from the peak: 0.45 + 1.35 = 1.8, and the root of 2 * 1.8 / 10 is 0.6
    // s. The 0.9 across is spread over 0.3 + 0.6 = 0.9 s, hence 1.
    EXPECT_NEAR(r.hSpeed, 1, 1e-4);
    // A landing point above the peak falls for no time (no root of a negative).
    auto high = d.Arc({0, 0, 0}, {0.3f, 5, 0}, 0.45f);
    EXPECT_TRUE(std::isfinite(high.hSpeed));
    // With a landing height of 5 above the 0.45 peak only the 0.3 s rise counts, so 0.3 across
    // takes a speed of 1.
    EXPECT_NEAR(high.hSpeed, 0.3f / 0.3f, 1e-4);
    // A height under the minimum is not refused but raised: 0.05 reads back as 0.1.
    d.SetMinHigh(0.05f);
    EXPECT_FLOAT_EQ(d.MinHigh(), 0.1f);
    // Gravity is a divisor in the arc times, so zero is refused with an exception instead of being
    // clamped.
    EXPECT_THROW(d.SetG(0), ArgumentError);
}

TEST_F(Atoms, TwoObjectsLandOneInEachHalfCircleAtTheCentresHeightWithoutFloor) {
    // Reused over the rounds: a size of 2 after each call shows that the call replaces the old
    // points and does not append. The positions are random, hence twenty rounds.
    std::vector<Vector3> points;
    for (int round = 0; round < 20; ++round) {
        DropAnimation::Instance().RamdonPosition(2, {1, 2, 3}, points);
        ASSERT_EQ(points.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            // atan2 answers in -180 to 180. Folding negatives up to 0 to 360 lets object 0 be
            // checked against 0-180 and object 1 against 180-360.
            float deg = std::atan2(points[i].z - 3, points[i].x - 1) * engine::Mathf::Rad2Deg;
            if (deg < 0) deg += 360;
            EXPECT_GE(deg, i * 180 - 1e-3f);
            EXPECT_LE(deg, (i + 1) * 180 + 1e-3f);
            EXPECT_FLOAT_EQ(points[i].y, 2);  // no floor below: the centre's height
            // The distance is taken on the ground plane, x and z, since the height is checked on
            // its own.
            const float dist = std::hypot(points[i].x - 1, points[i].z - 3);
            EXPECT_GE(dist, 0.1f - 1e-4f);
            EXPECT_LE(dist, 0.8f + 1e-4f);
        }
    }
}

TEST_F(Atoms, EveryThrownObjectMovesEachFrameAndCallsBackOnceOnLanding) {
    DropAnimation& d = DropAnimation::Instance();
    std::vector<GameObject*> objs = {GameObject::Create("a"), nullptr, GameObject::Create("b"),
                                     GameObject::Create("c")};
    std::map<GameObject*, int> landed;
    d.CreateDropAnimation(objs, {0, 0, 0}, [&](GameObject* o) { ++landed[o]; });
    EXPECT_EQ(d.Count(), 3u);  // the null entry is skipped
    // An object still in the air cannot be thrown again; the refused call leaves the running throw
    // as it was, as the single landing below shows.
    EXPECT_THROW(d.CreateDropAnimation({objs[0]}, {0, 0, 0}, nullptr), InvalidOperationError);
    d.CreateDropAnimation({}, {0, 0, 0}, nullptr);  // no objects: nothing
    engine::DestroyImmediate(objs[3]);  // gone mid-arc: leaves without a callback
    std::map<GameObject*, Vector3> last;
    // Stops as soon as nothing is flying; 40 frames at 30 a second, about 1.3 s, bound a throw
    // that never lands.
    for (int frame = 0; frame < 40 && d.Count(); ++frame) {
        Tick(1.0 / 30);
        // Taken before the update, and only for objects still in flight, so the comparison below
        // is between two neighbouring frames.
        for (GameObject* o : {objs[0], objs[2]})
            if (d.Find(o->transform())) last[o] = o->transform()->position();
        d.Update();
        for (GameObject* o : {objs[0], objs[2]}) {
            // Leaves out an object that has just landed, whose last step need not follow the arc.
            // Reading landed[o] also creates a zero entry for it.
            if (!last.count(o) || landed[o]) continue;
            EXPECT_NE(o->transform()->position().y, last[o].y) << "frame " << frame;
        }
    }
    EXPECT_EQ(d.Count(), 0u);
    // The map already has entries for the two survivors from the loop above, so this size shows
    // that no callback came for the destroyed object. The next two lines prove the landings
    // themselves.
    EXPECT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[objs[0]], 1);
    EXPECT_EQ(landed[objs[2]], 1);
    for (GameObject* o : {objs[0], objs[2]}) EXPECT_LE(o->transform()->position().y, 0);
}

// ---- flights ----

TEST_F(Atoms, AFlightWithoutStartVelocityArrivesInTheThirteenthFrame) {
    PickItems& p = PickItems::Instance();
    // The instance is shared by the tests, so the speeds and the offset are fixed here. With no
    // overlay speed a step stays at 0.8.
    p.SetOverlaySpeed(0);
    p.SetBaseSpeed(0.8f);
    p.SetOffset({0, 0, 0});
    GameObject* item = GameObject::Create("item");
    GameObject* effect = GameObject::Create("fx");
    GameObject* target = GameObject::Create("target");
    target->transform()->set_position({10, 0, 0});
    int arrived = 0;
    // Adds to the count only when the callback is given the item; being handed the effect would
    // leave it at 0.
    p.AddFly(item, effect, target->transform(), [&](GameObject* o) { arrived += o == item; });
    // The item is hidden as soon as the flight is made, and the effect travels in its place.
    EXPECT_FALSE(item->activeSelf());
    EXPECT_THROW(p.AddFly(item, effect, target->transform(), nullptr), InvalidOperationError);
    // No Tick in between: the effect moves 0.8 for each Update call, without the clock advancing.
    for (int frame = 1; frame <= 12; ++frame) p.Update();
    EXPECT_EQ(arrived, 0);
    EXPECT_NEAR(effect->transform()->position().x, 12 * 0.8f, 1e-3);  // 0.4 short, not below 0.1
    // The 0.4 left after 9.6 is less than one step of 0.8, so this call arrives.
    p.Update();
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(p.Count(), 0u);
}

TEST_F(Atoms, TerminatingAllFlightsCallsEachOnceAndALostTargetGivesItsEffectBack) {
    PickItems& p = PickItems::Instance();
    GameObject* target = GameObject::Create("target");
    target->transform()->set_position({50, 0, 0});
    GameObject* other = GameObject::Create("other");
    other->transform()->set_position({-50, 0, 0});
    // Slots 0 to 2 belong to the flights made below, slot 3 to the one made inside the first
    // callback.
    std::vector<int> calls(4);
    // The first callback ends a flight of its own, made after the sweep took the list.
    for (int i = 0; i < 3; ++i)
        p.AddFly(GameObject::Create("item"), GameObject::Create("fx"), target->transform(), [&, i](GameObject*) {
            ++calls[size_t(i)];
            if (i == 0) {
                // Heads for a different target, so the call below can end this flight by its
                // target without naming the three being swept.
                p.AddFly(GameObject::Create("item"), GameObject::Create("fx"), other->transform(),
                         [&](GameObject*) { ++calls[3]; });
                p.TerminationFlying(other->transform());
            }
        });
    p.TerminationAllFlying();
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(p.Count(), 0u);
    // An ended flight left in a list would call back a second time here.
    p.Update();
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 1, 1}));

    // A target that goes: logged, no callback, the flight is dropped.
    GameObject* gone = GameObject::Create("gone");
    int lost = 0;
    p.AddFly(GameObject::Create("item"), GameObject::Create("fx"), gone->transform(), [&](GameObject*) { ++lost; });
    engine::DestroyImmediate(gone);
    p.Update();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(p.Count(), 0u);
    // The captured message, Chinese for an abnormal target of an item flight, must match whole.
    EXPECT_EQ(Logged("物品飞行:目标异常!"), 1);
}

TEST_F(Atoms, TwoPickRequestsForOneUnloadedEffectStartOneLoadAndBothFly) {
    PickItems& p = PickItems::Instance();
    GameObject* fx = GameObject::CreateDetached("Effects/Sparkle");
    loader->templates["Effects/Sparkle"] = fx;
    GameObject* hero = GameObject::Create("hero");
    hero->transform()->set_position({30, 0, 0});
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    p.AddFly(a, hero, "Effects/Missing", nullptr);  // fails: waits, and no longer blocks the name
    // The same item may wait under two names: waiting requests are not refused as a second flight
    // is.
    p.AddFly(a, hero, "Effects/Sparkle", nullptr);
    p.AddFly(b, hero, "Effects/Sparkle", nullptr);
    EXPECT_EQ(p.WaitingCount(), 3u);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    // The loader answers a frame after it is asked, so three frames are enough for the load and
    // for the waiting requests to be served.
    for (int i = 0; i < 3; ++i) Tick(0.1);
    EXPECT_TRUE(p.HasPool("Effects/Sparkle"));
    EXPECT_EQ(p.WaitingCount(), 1u);  // the missing one
    EXPECT_EQ(p.Count(), 2u);
    EXPECT_EQ(Logged("Effects/MissingPick Item don't exist "), 1);
    // Arrival recycles into the pool under "FlyEffectPool/<name>".
    p.TerminationAllFlying();
    int parked = 0;
    // The pool root has one child node per effect name, and the pooled copies hang below those, so
    // the count goes two levels down.
    for (engine::Transform* c : p.PoolRoot()->children())
        for (engine::Transform* e : c->children()) parked += !e->gameObject()->activeSelf();
    EXPECT_EQ(parked, 4);
}

// ---- trace moves ----

TEST_F(Atoms, ATraceCoversAThirdThenHalfTheRestArrivesAndCompletesOnTheFourthStep) {
    TraceAnimation& t = TraceAnimation::Instance();
    t.Update();  // records the time
    BaseObject* o = Object("mover");
    int done = 0;
    t.CreateTraceLinePos(o, {3, 6, 9}, 1, [&] { ++done; });
    // A step moves by the elapsed time over the time left after it: 0.25 / 0.75 is a third, 0.25 /
    // 0.5 half of the rest, 0.25 / 0.25 all of it. So x goes 0, 1, 2, 3.
    const std::vector<Vector3> expected = {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}};
    for (const Vector3& e : expected) {
        Tick(0.25);
        t.Update();
        Near(o->GetTransform()->position(), e);
        // Still 0 on the third step, though the object already stands on the goal: completion is
        // reported by the step after arrival.
        EXPECT_EQ(done, 0);
    }
    Tick(0.25);
    t.Update();
    EXPECT_EQ(done, 1);
    Near(o->GetTransform()->position(), {3, 6, 9}, 0);
    EXPECT_EQ(t.Count(), 0u);
}

TEST_F(Atoms, TraceMovesMadeInACallbackRunInThePassAndLostObjectsLeaveQuietly) {
    TraceAnimation& t = TraceAnimation::Instance();
    t.Update();
    BaseObject* o = Object("mover");
    BaseObject* target = Object("target", {4, 0, 0});
    BaseObject* gone = Object("gone");
    int second = 0, lostCalls = 0;
    // Body point None: onto the object's own node; the next move starts in the same pass.
    t.CreateTraceLine(o, target, avatar::BodyPoint::None, 0, [&] {
        // This adds to the list while Update is walking it. Both moves have a duration of 0, so
        // the two finish within the single Update below.
        t.CreateTraceLinePos(o, {0, 0, 8}, 0, [&] { ++second; });
    });
    t.CreateTraceLinePos(gone, {1, 1, 1}, 1, [&] { ++lostCalls; });
    // Destroyed before its first step, so the move has to be dropped without touching the object
    // or calling back.
    gone->Destroy();
    Tick(0.1);
    t.Update();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(lostCalls, 0);
    Near(o->GetTransform()->position(), {0, 0, 8}, 0);
    // A target that goes ends the move on its last position.
    t.CreateTraceLine(o, target, avatar::BodyPoint::None, 1, nullptr);
    Tick(0.5);
    t.Update();
    target->GetTransform()->set_position({0, 0, 0});
    Tick(0.1);
    // This pass lets the move see the target's new place while the target still exists; that place
    // is where it must end.
    t.Update();
    const Vector3 lastSeen(0, 0, 0);
    target->Destroy();
    // Longer than the 0.4 s left of the move, so it finishes in this pass.
    Tick(1);
    t.Update();
    Near(o->GetTransform()->position(), lastSeen);
    EXPECT_EQ(t.Count(), 0u);
}

// ---- track riding ----

TEST_F(Atoms, TheBoundNodeRidesTheTrackAndIsPutBack) {
    AddPath("Paths/ride");
    auto a = Loaded("Paths/ride");
    ASSERT_NE(a->GetChild("track"), nullptr);
    GameObject* holder = GameObject::Create("holder");
    GameObject* rider = GameObject::Create("rider");
    rider->transform()->SetParent(holder->transform(), false);
    // An odd local position under a parent, so that putting the node back can be told from leaving
    // it at the origin.
    rider->transform()->set_localPosition({5, 5, 5});
    a->Bind(rider->transform());
    auto cb = std::make_shared<Calls>();
    a->Play(cb);
    EXPECT_EQ(AutoTrackAnimator::PlayingCount(), 1u);
    TrackFrame(0.5);
    // Root at the origin, the path lying on its side (-90 about x): x stays x.
    Near(rider->transform()->position(), {1, 0, 0});
    TrackFrame(0.6);  // past the end: completed
    EXPECT_EQ(cb->calls, 1);
    EXPECT_EQ(AutoTrackAnimator::PlayingCount(), 0u);
    // Parent and local position both come back, the behaviour when resetAtPlayCompleted is left
    // alone.
    EXPECT_EQ(rider->transform()->parent(), holder->transform());
    Near(rider->transform()->localPosition(), {5, 5, 5});
    // Stop after completion calls again; a second Play restarts from the start.
    a->Stop();
    EXPECT_EQ(cb->calls, 2);
    a->Play(cb);
    EXPECT_FALSE(a->IsCompleted());
    TrackFrame(0.25);
    Near(rider->transform()->position(), {0.5f, 0, 0});
    // Play while playing rewinds without a completion.
    a->Play(cb);
    // A rewound ride is at 0.1 s, so x 0.2. Had it carried on from 0.25 s, x would be 0.7.
    TrackFrame(0.1);
    Near(rider->transform()->position(), {0.2f, 0, 0});
    EXPECT_EQ(cb->calls, 2);
    // Released while still playing, so it also has to leave the playing list.
    AutoTrackAnimator::Release(a);
    EXPECT_EQ(AutoTrackAnimator::PlayingCount(), 0u);
}

TEST_F(Atoms, ARotatedScaledRootAndAQuarterTurnOffsetPlaceTheRiderInWorldSpace) {
    AddPath("Paths/ride");
    auto a = Loaded("Paths/ride");
    a->resetAtPlayCompleted = false;
    a->SetPosition({0, 1, 0});
    a->SetRotation(engine::Quaternion::Euler(0, 90, 0));
    a->SetScale(2);
    EXPECT_FLOAT_EQ(a->Scale(), 2);
    a->SetOffsetRotation(engine::Quaternion::Euler(0, 90, 0));
    GameObject* rider = GameObject::Create("rider");
    a->Bind(rider->transform());
    a->Play(nullptr);
    TrackFrame(0.5);
    // Track at x 1 in the path, scaled by 2 and turned a quarter about y: world (0, 1, -2).
    engine::Transform* track = a->GetChild("track");
    Near(rider->transform()->position(), track->position());
    Near(track->position(), {0, 1, -2});
    // The offset is multiplied on the right, so it turns about the track's own axes, not the
    // world's.
    const engine::Quaternion want = track->rotation() * engine::Quaternion::Euler(0, 90, 0);
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
    EXPECT_NEAR(std::fabs(engine::Quaternion::Dot(rider->transform()->rotation(), want)), 1, 1e-4);
    TrackFrame(0.4);
    // At 0.9 s the path's x is 1.8, doubled by the scale to 3.6 and turned onto -z.
    Near(rider->transform()->position(), {0, 1, -3.6f});
    TrackFrame(1);
    // Completed and not put back: it stays where the track last placed it.
    EXPECT_EQ(AutoTrackAnimator::PlayingCount(), 0u);
    // The clip's end, x 2, would be at z -4: the completing frame does not place the rider again.
    Near(rider->transform()->position(), {0, 1, -3.6f});
}

TEST_F(Atoms, TrackLoadsRefuseARepeatReportMissingPartsAndALateAnswerGoesToThePool) {
    AddPath("Paths/bare", false);
    auto a = AutoTrackAnimator::Create();
    auto cb = std::make_shared<Calls>();
    a->Load("Paths/bare", cb);
    // A second load on an animator that is still loading is logged and ignored, so the shared
    // callback fires once.
    a->Load("Paths/bare", cb);
    EXPECT_EQ(Logged("AutoTrackAnimator repeat call Load"), 1);
    BaseObject::assetLoader().Begin();
    for (int i = 0; i < 4; ++i) Tick(0.1);
    // The callback comes even though the track node is missing; the fault is only logged.
    EXPECT_EQ(cb->calls, 1);
    EXPECT_EQ(Logged("AutoTrackAnimator GameObject canot find track point"), 1);

    auto late = AutoTrackAnimator::Create();
    late->Load("Paths/bare", cb);
    // Given up while the load is still out, so the answer arrives with nobody to take it.
    AutoTrackAnimator::Release(late);
    BaseObject::assetLoader().Begin();
    for (int i = 0; i < 4; ++i) Tick(0.1);
    EXPECT_EQ(cb->calls, 1);  // released: no callback, the copy is parked
    EXPECT_GE(GameWorld::PooledAssets::ParkedCount("Paths/bare"), 1);
}

}  // namespace atomstest
