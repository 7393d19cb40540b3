/*
 * Exercises object pools: how they grow when empty, how items are recycled and destroyed, and how
 * the component version handles scene objects. Bullet logs each pool callback to a static trace,
 * Plain stands for a type that cannot be copied, and Silent collects logged errors so tests can
 * inspect them. The fixture resets the static state and installs a new Silent before each test.
 * The last test runs PoolComponent against real GameObjects and so also depends on activation and
 * deferred destruction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "framework/log/Log.h"
#include "framework/pool/ObjectSpawner.h"
#include "framework/pool/PoolComponent.h"

using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

// A plain pooled object that records its life in the pool.
struct Bullet : IPoolObject {
    // Static, because the pool makes the copies itself and the test has no other single place to
    // see their callbacks. It outlives a test, so SetUp clears it.
    static inline std::vector<std::string> trace;
    int id = 0;
    static inline int made = 0;
    // Copies are numbered from 1 after SetUp, while a Bullet made directly keeps id 0, so a trace
    // entry tells a pooled copy from a template or a foreign object.
    std::shared_ptr<IPoolObject> Clone() override {
        auto b = std::make_shared<Bullet>();
        b->id = ++made;
        return b;
    }
    void OnBuilded(const SpawnerRecycler&) override { trace.push_back("built" + std::to_string(id)); }
    void OnSpawned() override { trace.push_back("spawn" + std::to_string(id)); }
    void OnRecycled() override { trace.push_back("recycle" + std::to_string(id)); }
};
using BulletPtr = std::shared_ptr<Bullet>;
// No copy maker supports it: not an IPoolObject, not an engine object.
struct Plain {
    virtual ~Plain() = default;
};

// Keeps errors and exception texts in arrival order and drops information and warnings, so line
// counts in the tests cover failures only.
struct Silent : ILogHandler {
    std::vector<std::string> lines;
    void Info(const std::string& m, uint32_t) override {}
    void Warning(const std::string& m) override {}
    void Error(const std::string& m) override { lines.push_back(m); }
    void Exception(const std::exception& e) override { lines.push_back(e.what()); }
};

class SpawnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineTypes();
        Bullet::trace.clear();
        Bullet::made = 0;
        // The fixture keeps its own pointer to the handler so that tests can read the lines after
        // the pool has logged them.
        log = std::make_shared<Silent>();
        Log::SetLogHandler(log);
    }
    std::shared_ptr<Silent> log;
};

}  // namespace

TEST_F(SpawnerTest, FourGrowthModes) {
    // {mode, first build, handed out before the exhausting Spawn, capacity after it}
    struct Case {
        int mode, build, capacityAfter;
    };
    // Mode 5 adds five items, taking 2 to 7. Modes 0 and -1 both end at twice the build here, 3 to
    // 6 and 4 to 8. Mode -2 never grows and stays at 3.
    for (Case c : {Case{0, 3, 6}, Case{-1, 4, 8}, Case{5, 2, 7}, Case{-2, 3, 3}}) {
        SCOPED_TRACE(c.mode);
        ObjectSpawner<BulletPtr> s;
        s.SetIncreaseMode(c.mode);
        ASSERT_TRUE(s.Build(std::make_shared<Bullet>(), c.build));
        std::vector<BulletPtr> out;
        for (int i = 0; i < c.build; ++i) out.push_back(s.Spawn());
        EXPECT_EQ(s.ResidueCount(), 0);
        BulletPtr next = s.Spawn();
        ASSERT_TRUE(next);
        EXPECT_EQ(s.Capacity(), c.capacityAfter);
        // After growth, the item just handed out is no longer free: mode 5 leaves 7 - 2 - 1 = 4.
        // Mode -2 hands out an item it has taken back, so nothing is subtracted and 3 - 3 = 0
        // remain.
        EXPECT_EQ(s.ResidueCount(), c.capacityAfter - c.build - (c.mode == -2 ? 0 : 1));
        if (c.mode == 0) {
            EXPECT_EQ(next, s.items()[3].itemObject);  // the fourth item
        }
    }

    // Mode -2: items are taken back round-robin and handed straight out again.
    ObjectSpawner<BulletPtr> r;
    r.SetIncreaseMode(-2);
    r.Build(std::make_shared<Bullet>(), 3);
    // Uses up every item before the listeners are attached, so the recorded events come only from
    // items being taken back.
    for (int i = 0; i < 3; ++i) r.Spawn();
    std::vector<std::string> events;
    r.Recycled += [&](BulletPtr b) { events.push_back("R" + std::to_string(b->id)); };
    r.Spawned += [&](BulletPtr b) { events.push_back("S" + std::to_string(b->id)); };
    for (int i = 0; i < 4; ++i) r.Spawn();
    // The id counter runs on from the cases above, so expected names are built relative to the
    // first item. Four spawns over three items make the last one wrap round to item 0.
    const int first = r.items()[0].itemObject->id;
    auto id = [&](int k) { return std::to_string(first + k); };
    EXPECT_EQ(events, (std::vector<std::string>{"R" + id(0), "S" + id(0), "R" + id(1), "S" + id(1), "R" + id(2),
                                                "S" + id(2), "R" + id(0), "S" + id(0)}));

    // Modes below -2 are refused.
    r.SetIncreaseMode(-3);
    EXPECT_EQ(r.IncreaseMode(), -2);

    // Mode -2 with a template no copy maker supports: the pool holds empty items only, and once
    // they are handed out Spawn gives none instead of going round for ever.
    ObjectSpawner<std::shared_ptr<Plain>> empty;
    empty.SetIncreaseMode(-2);
    empty.Build(std::make_shared<Plain>(), 2);
    EXPECT_EQ(empty.Capacity(), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(empty.Spawn(), nullptr);
    EXPECT_NE(log->lines.back().find("type can not support by pool."), std::string::npos);
}

TEST_F(SpawnerTest, RecycleDestroyAndBadArguments) {
    ObjectSpawner<BulletPtr> s;
    // A null template is refused with a single logged error, and the pool stays empty, so Spawn
    // gives null.
    EXPECT_FALSE(s.Build(nullptr, 3));
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_NE(log->lines[0].find("template or count"), std::string::npos);
    EXPECT_EQ(s.Spawn(), nullptr);

    s.Build(std::make_shared<Bullet>(), 2);
    BulletPtr a = s.Spawn();
    // Drops the build and spawn entries so that the later comparison sees recycling alone.
    Bullet::trace.clear();
    int recycled = 0;
    s.Recycled += [&](BulletPtr) { ++recycled; };
    EXPECT_TRUE(s.Recycle(a));
    EXPECT_TRUE(s.Recycle(a));  // already free: true, nothing raised
    EXPECT_EQ(recycled, 1);
    // An object the pool did not make is rejected without a callback; otherwise the trace would
    // also hold "recycle0".
    EXPECT_FALSE(s.Recycle(std::make_shared<Bullet>()));
    EXPECT_EQ(Bullet::trace, std::vector<std::string>{"recycle" + std::to_string(a->id)});
    // Leaves one item handed out, so DestroyAll is tested with an item in use as well as a free
    // one.
    s.Spawn();
    s.DestroyAll(true);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.ResidueCount(), 0);
    EXPECT_EQ(s.Template(), nullptr);

    // Adopting existing objects.
    std::vector<BulletPtr> given{std::make_shared<Bullet>(), nullptr, std::make_shared<Bullet>()};
    // The null entry is skipped, so three pointers give a capacity of 2, and Spawn returns the
    // adopted object itself, not a copy.
    ObjectSpawner<BulletPtr> adopt(std::make_shared<Bullet>(), given);
    EXPECT_EQ(adopt.Capacity(), 2);
    EXPECT_EQ(adopt.Spawn(), given[0]);
}

TEST_F(SpawnerTest, PoolComponentParksCopiesInactive) {
    GameObject* templ = GameObject::Create("coin");
    GameObject* host = GameObject::Create("pool");
    // The host must be inactive while the component is added; otherwise it would wake before
    // template_ is set and have nothing to copy.
    host->SetActive(false);
    auto* pool = host->AddComponent<PoolComponent>();
    pool->template_ = templ->transform();
    host->SetActive(true);  // wakes: builds 20 copies
    ASSERT_EQ(host->transform()->childCount(), 20);
    for (Transform* c : host->transform()->children()) EXPECT_FALSE(c->gameObject()->activeSelf());
    EXPECT_EQ(pool->ResidueCount(), 20);

    Transform* item = pool->Spawn();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->gameObject()->activeSelf());
    // Detached from the host, so the parent check below proves that Recycle puts the item back
    // under it.
    item->SetParent(nullptr);
    EXPECT_TRUE(pool->Recycle(item));
    EXPECT_FALSE(item->gameObject()->activeSelf());
    EXPECT_EQ(item->parent(), host->transform());

    // The recycled item makes all 20 free again. Twenty spawns empty the pool and the twenty-first
    // finds none, so capacity goes from 20 to 40.
    for (int i = 0; i < 21; ++i) pool->Spawn();  // mode -1: doubles
    EXPECT_EQ(pool->spawner.Capacity(), 40);

    Ref<GameObject> t(templ);
    pool->DestroyAll();
    // Pending destroys are carried out here, so the Ref and the child count can only be checked
    // afterwards.
    Lifecycle::ProcessDestroys();
    EXPECT_FALSE(t);  // the template goes too
    EXPECT_EQ(host->transform()->childCount(), 0);
}
