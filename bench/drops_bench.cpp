// One frame of the presentation animators with 1,000 throws, 1,000 flights and 1,000 traces under
// way: time and allocations of the three atoms' steps, against the same motion in a plain loop over
// an array of structs (the bound). Whatever lands, arrives or completes is started again outside
// the measured part, so every measured frame moves 3,000 objects.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBatcher.h"
#include "avatar/atoms/DropAnimation.h"
#include "avatar/atoms/FlyObject.h"
#include "avatar/atoms/TraceAnimation.h"
#include "engine/math/Random.h"
#include "engine/math/Vector3.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "world/BaseObject.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;
using engine::GameObject;
using engine::Vector3;

namespace {

constexpr int kEach = 1000;
constexpr float kDt = 1.0f / 30;
// Long enough that few end in a frame: a throw is up for 9 to 18 s, a flight some 1,000 frames, a
// trace 10 to 20 s.
constexpr float kG = 0.05f, kLow = 0.5f, kHigh = 2, kBaseSpeed = 0.01f;
constexpr float kFlyDistance = 10;
// 1,500 frames are 50 s of game time, longer than the longest throw or trace, so each kind has
// ended and been restarted before measuring.
constexpr int kWarmFrames = 1500;

// A fresh client runtime with the 3,000 objects in motion.
struct World {
    // Declared first, so it is built before the other members and destroyed after them.
    benchsupport::BenchRuntime runtime;
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    avatar::FlyObject fly;  // the flight motion without the pick pools
    std::vector<GameObject*> thrown, items, effects;
    std::vector<GameWorld::BaseObject*> movers;
    GameObject* target = nullptr;
    // The end callbacks only note what ended here. Refill empties the lists later, outside the
    // measured part.
    std::vector<GameObject*> landed, arrived;
    std::vector<int> completed;
    size_t started = 0;

    World() {
        engine::Time::SetClock(clock);
        engine::SceneManager::CreateScene("Bench");
        engine::Application::SetPlaying(true);
        avatar::DropAnimation& d = avatar::DropAnimation::Instance();
        d.SetG(kG);
        d.SetMinHigh(kLow);
        d.SetMaxHigh(kHigh);
        d.SetDropRange(4);
        fly.SetBaseSpeed(kBaseSpeed);
        target = GameObject::Create("hero");
        target->transform()->set_position({kFlyDistance, 0, 0});
        // The callbacks append during the measured step. An object can end once before it is
        // started again, so room for 1,000 entries means that these lists do not allocate there.
        landed.reserve(kEach);
        arrived.reserve(kEach);
        completed.reserve(kEach);
        for (int i = 0; i < kEach; ++i) {
            thrown.push_back(GameObject::Create("drop"));
            items.push_back(GameObject::Create("item"));
            effects.push_back(GameObject::Create("fx"));
            GameWorld::BaseObject* o = GameWorld::BaseObject::New();
            o->Initialize(0, 0, "npc", "mover", nullptr, nullptr);
            movers.push_back(o);
        }
        Frame();  // the trace animator records the time
        for (int i = 0; i < kEach; ++i) {
            Throw(thrown[size_t(i)]);
            Fly(i);
            Trace(i);
        }
        // Past the first landings and arrivals, so that the lists have grown to their steady size.
        for (int i = 0; i < kWarmFrames; ++i) {
            Refill();
            Frame();
        }
        // Restarts what the last warm-up frame ended, so the world is handed over with all 3,000
        // objects moving.
        Refill();
    }
    ~World() {
        // Flights are ended while the objects they move and the list their callbacks write to
        // still exist.
        fly.TerminationAllFlying();
        GameWorld::BaseObject::assetLoader().Reset();
        engine::Time::UseManualClock();
    }
    // Puts the object back at the origin before throwing it, so a restart does not begin where the
    // last throw landed.
    void Throw(GameObject* o) {
        o->transform()->set_position({});
        avatar::DropAnimation::Instance().CreateDropAnimation({o}, {}, [this](GameObject* g) { landed.push_back(g); });
    }
    void Fly(int i) {
        // Start points are spread over z = 0 to 9, so the flights do not all cover the same
        // distance.
        items[size_t(i)]->transform()->set_position({0, 0, float(i % 10)});
        fly.AddFly(items[size_t(i)], effects[size_t(i)], target->transform(),
                   [this](GameObject* g) { arrived.push_back(g); });
    }
    void Trace(int i) {
        GameWorld::BaseObject* o = movers[size_t(i)];
        o->GetTransform()->set_position({});
        // Lifetimes run from 10 s to just under 20 s in steps of 1/30 s, one frame each. A batch
        // of 1,000 started together therefore ends over 300 different frames, three or four at a
        // time, and not all at once.
        avatar::TraceAnimation::Instance().CreateTraceLinePos(o, {float(i % 7), 1, float(i % 5)},
                                                              10 + float(started++ % 300) / 30,
                                                              [this, i] { completed.push_back(i); });
    }
    // One frame of the three atoms.
    void Step() {
        avatar::DropAnimation::Instance().Update();
        fly.Update();
        avatar::TraceAnimation::Instance().Update();
    }
    void Frame() {
        // The clock moves before the frame begins, so the atoms see a time step of kDt.
        clock->Advance(kDt);
        engine::Time::BeginFrame();
        Step();
        engine::Time::EndFrame();
    }
    // Starts again what ended in the last frame.
    void Refill() {
        for (GameObject* g : landed) Throw(g);
        // The callback gives only the object, so its index is searched for: Fly needs it for the
        // matching effect and start point. The scan is slow but is not timed.
        for (GameObject* g : arrived)
            for (int i = 0; i < kEach; ++i)
                if (items[size_t(i)] == g) Fly(i);
        for (int i : completed) Trace(i);
        // Clearing keeps the reserved capacity, which the next step relies on.
        landed.clear();
        arrived.clear();
        completed.clear();
    }
    // An exact count in all three atoms shows that nothing was lost and nothing was started twice.
    bool Full() {
        return avatar::DropAnimation::Instance().Count() == kEach && fly.Count() == kEach &&
               avatar::TraceAnimation::Instance().Count() == kEach;
    }
};

void BM_DropsFlightsTraces(benchmark::State& state) {
    World w;
    if (!w.Full()) {
        state.SkipWithError("the throws, flights and traces did not all start");
        return;
    }
    size_t allocs = 0, frames = 0, ended = 0;
    for (auto _ : state) {
        // Restarting and checking come before the clock is read, so neither adds to the reported
        // time or to the allocations.
        w.Refill();
        if (!w.Full()) {
            state.SkipWithError("a throw, flight or trace was lost");
            return;
        }
        w.clock->Advance(kDt);
        engine::Time::BeginFrame();
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        w.Step();
        auto t1 = std::chrono::steady_clock::now();
        allocs += gAllocs.load() - before;
        engine::Time::EndFrame();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // Counted before the next Refill clears the lists.
        ended += w.landed.size() + w.arrived.size() + w.completed.size();
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    state.counters["ended/frame"] = double(ended) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * 3 * kEach);
    if (allocs) state.SkipWithError((std::to_string(allocs) + " allocations in the steps").c_str());
}

// The bound: the same three motions on plain structs, nothing looked up, nothing called back.
struct Throw {
    Vector3 pos, dest;
    // Both are in units per second. Gravity lowers the vertical speed, while the horizontal one
    // stays fixed for the whole throw.
    float vSpeed, hSpeed;
};
struct Flight {
    // The velocity is in units per frame: the loop adds it without scaling by the time step.
    Vector3 pos, velocity;
};
struct Move {
    Vector3 pos, target;
    float lifeTime, curTime;
};

void BM_PlainLoop(benchmark::State& state) {
    std::vector<Throw> throws(kEach);
    std::vector<Flight> flights(kEach);
    std::vector<Move> moves(kEach);
    auto startThrow = [](Throw& t) {
        const float a = engine::Random::Range(0.0f, 6.2831853f), r = engine::Random::Range(0.1f, 4.0f);
        const float h = engine::Random::Range(kLow, kHigh);
        t.pos = {};
        t.dest = {r * std::cos(a), 0, r * std::sin(a)};
        // The rise time follows from h = g t² / 2. Start and landing are at the same height, so
        // the fall takes as long: h = 0.5 gives about 4.5 s up and 8.9 s in all. The horizontal
        // speed is set to cover r in that time.
        const float tUp = std::sqrt(2 * h / kG), tDown = tUp;
        t.vSpeed = tUp * kG;
        t.hSpeed = r / (tUp + tDown);
    };
    auto startFlight = [](Flight& f, int i) {
        f.pos = {0, 0, float(i % 10)};
        f.velocity = engine::Random::onUnitSphere() * 2.0f;
        // Turns downward directions up, so every flight first rises or stays level.
        f.velocity.y = std::fabs(f.velocity.y);
    };
    size_t started = 0;
    auto startMove = [&started](Move& m, int i) {
        m.pos = {};
        m.target = {float(i % 7), 1, float(i % 5)};
        m.lifeTime = 10 + float(started++ % 300) / 30;
        m.curTime = 0;
    };
    for (int i = 0; i < kEach; ++i) {
        startThrow(throws[size_t(i)]);
        startFlight(flights[size_t(i)], i);
        startMove(moves[size_t(i)], i);
    }
    const Vector3 aim(kFlyDistance, 1, 0);
    size_t allocs = 0, frames = 0;
    std::vector<int> ended;
    // Room for every object to end in the same frame, so the appends in the timed part do not
    // allocate.
    ended.reserve(3 * kEach);
    for (auto _ : state) {
        ended.clear();
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < throws.size(); ++i) {
            Throw& t = throws[i];
            float sx = t.dest.x - t.pos.x, sz = t.dest.z - t.pos.z;
            const float len = std::sqrt(sx * sx + sz * sz);
            // A throw right above its destination has no horizontal direction, and dividing by the
            // length would give NaN.
            if (len > 0) {
                sx *= kDt * t.hSpeed / len;
                sz *= kDt * t.hSpeed / len;
            }
            // The height changes by the mean of the old and new speed, which is exact under
            // constant gravity. The first step rises, so a throw starting at its landing height
            // does not count as landed at once.
            const float v2 = t.vSpeed - kDt * kG;
            t.pos = {t.pos.x + sx, t.pos.y + kDt * (t.vSpeed + v2) / 2, t.pos.z + sz};
            t.vSpeed = v2;
            if (t.pos.y <= t.dest.y) ended.push_back(int(i));
        }
        for (size_t i = 0; i < flights.size(); ++i) {
            Flight& f = flights[i];
            // The starting speed of 2 fades by a fifth per frame and adds up to about 8 units of
            // scatter. After that the steady pull of 0.01 per frame decides how long the flight
            // lasts.
            f.velocity = f.velocity * 0.8f;
            f.pos = Vector3::MoveTowards(f.pos + f.velocity, aim, kBaseSpeed);
            if ((f.pos - aim).magnitude() < 0.1f) ended.push_back(int(kEach + i));
        }
        for (size_t i = 0; i < moves.size(); ++i) {
            Move& m = moves[i];
            // Clamping makes the remaining time exactly 0 at the end. That case snaps to the
            // target and skips the division by the remaining time below.
            m.curTime = std::min(m.curTime + kDt, m.lifeTime);
            const float remain = m.lifeTime - m.curTime;
            if (remain <= 0) {
                m.pos = m.target;
                ended.push_back(int(2 * kEach + i));
                continue;
            }
            const Vector3 d = m.target - m.pos;
            const float len = d.magnitude();
            // Closes the share of the gap that this frame is of the time left: with 1 s remaining,
            // a thirtieth. The cap at 1 keeps the last step from passing the target.
            if (len > 0) m.pos = m.pos + d / len * (len * std::min(kDt / remain, 1.0f));
        }
        auto t1 = std::chrono::steady_clock::now();
        allocs += gAllocs.load() - before;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(throws.data());
        benchmark::DoNotOptimize(flights.data());
        benchmark::DoNotOptimize(moves.data());
        // The three kinds share one list, told apart by ranges of 1,000: entry 1003 is flight 3
        // and entry 2003 is move 3. The restarts come after the timing, as in the atoms'
        // benchmark.
        for (int e : ended) {
            if (e < kEach) startThrow(throws[size_t(e)]);
            else if (e < 2 * kEach) startFlight(flights[size_t(e - kEach)], e - kEach);
            else startMove(moves[size_t(e - 2 * kEach)], e - 2 * kEach);
        }
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * 3 * kEach);
}

}  // namespace

// Manual time makes the library report the measured steps alone, without the restarts between
// them.
BENCHMARK(BM_DropsFlightsTraces)->UseManualTime();
BENCHMARK(BM_PlainLoop)->UseManualTime();
VANTOR_BENCHMARK_MAIN();
