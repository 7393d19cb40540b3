/*
 * Drives the scene manager through start-up, loading, unloading, shutdown and object updates, and
 * compares the events it raises with exact lists. Two layers are checked side by side: the
 * engine's scenes, and the manager's own records, which can outlive them. Most tests boot the
 * launcher, let it settle and only then subscribe, so start-up events stay out of the lists. Loads
 * and unloads advance by calling Frame, and destroyed objects leave a scene at the end of a frame.
 */
#include "SceneCameraFixture.h"

namespace scenecamtest {
namespace {

using va::Scene;
using va::SceneManager;

// Adds two packed levels and an event recorder to the shared fixture. The handlers write into
// members rather than test locals, because they can still be called after the test body has ended.
struct SceneManagerFixture : SceneCameraFixture {
    void WriteLevels() {
        // Level01 has three roots: one without a SceneRoot, one with it and a child, and a second
        // SceneRoot that comes too late. Bare has two roots and no SceneRoot at all.
        Write(
            "content/scenes/Level01.scene.json",
            R"({"format":"vantor-scene","version":1,"name":"Level01","objects":[)"
            R"({"id":1,"name":"Stray"},)"
            R"({"id":2,"name":"LevelRoot","components":[{"type":"SceneRoot"}],"children":[{"id":3,"name":"Ground"}]},)"
            R"({"id":4,"name":"Late","components":[{"type":"SceneRoot"}]}]})");
        Write(
            "content/scenes/Bare.scene.json",
            R"({"format":"vantor-scene","version":1,"name":"Bare","objects":[{"id":1,"name":"A"},{"id":2,"name":"B"}]})");
        // Packing comes last because it reads the content folder that the two writes above fill.
        PackContent();
    }
    void Listen() {
        SceneManager::Loaded() += [this](Scene* s) { events.push_back("loaded " + s->Name()); };
        SceneManager::Unloaded() += [this](Scene* s) { events.push_back("unloaded " + s->Name()); };
    }
    std::vector<std::string> events;
    std::vector<std::string> switched;  // heard until the runtime goes, after the fixture's teardown
};

// Records which callbacks arrive, so an unexpected OnSceneLoaded would show up as an extra entry.
struct Configurator : va::ISceneConfigurator {
    std::vector<std::string> log;
    void OnInitializing() override { log.push_back("init"); }
    void OnSceneLoaded() override { log.push_back("loaded"); }
};

TEST_F(SceneManagerFixture, StartUpMovesTheBootObjectsIntoPersistAndUnloadsTheBootScene) {
    Boot();
    auto* other = engine::GameObject::Create("BootThing");
    auto* bootRoot = other->AddComponent<va::SceneRoot>();  // woken before the application exists
    Configurator conf;
    bootRoot->configuratorList.push_back(&conf);
    ASSERT_GT(RunUntilSettled(), 0);
    EXPECT_EQ(conf.log, (std::vector<std::string>{"init"}));  // at the Initializing vote
    EXPECT_FALSE(App::Initializing().HasHandlers());  // the handlers removed themselves
    EXPECT_EQ(SceneManager::PersistScene()->Root(), bootRoot);

    engine::Scene* persist = engine::SceneManager::GetSceneByName("Persist");
    ASSERT_NE(persist, nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene(), persist);
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Boot"), nullptr);
    std::vector<engine::GameObject*> roots;
    persist->GetRootGameObjects(roots);
    // Root order follows creation: Boot makes the launcher's node and the rig before this test
    // adds its own object.
    EXPECT_EQ(roots, (std::vector<engine::GameObject*>{node, rig, other}));

    ASSERT_NE(SceneManager::PersistScene(), nullptr);
    EXPECT_EQ(SceneManager::CurrentScene(), SceneManager::PersistScene());
    // The lookup ignores case. The persist record is reachable this way although SceneList holds
    // just one record, Boot, which still counts as Loaded after its engine scene has gone.
    EXPECT_EQ(SceneManager::GetByName("persist"), SceneManager::PersistScene());
    ASSERT_EQ(SceneManager::SceneList().size(), 1u);
    EXPECT_EQ(SceneManager::SceneList()[0]->Name(), "Boot");
    EXPECT_EQ(SceneManager::SceneList()[0]->state(), Scene::State::Loaded);

    // A new node made while "Persist" is active lives there.
    EXPECT_EQ(engine::GameObject::Create("Later")->scene(), persist);
}

TEST_F(SceneManagerFixture, LoadAsyncFromAPackedBundleKeepsOneSceneRootAndRaisesTheEvents) {
    WriteLevels();
    Boot();
    ASSERT_GT(RunUntilSettled(), 0);
    Listen();
    CaptureLog();
    SceneManager::Switched() +=
        [&](Scene* a, Scene* b) { switched.push_back((a ? a->Name() : "-") + ">" + (b ? b->Name() : "-")); };

    auto handle = SceneManager::LoadAsync("Level01");
    ASSERT_NE(handle, nullptr);
    // The record exists as soon as LoadAsync returns, before a frame has run, and the state shows
    // that the load is still under way.
    Scene* level = SceneManager::GetByName("level01");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->state(), Scene::State::Loading);
    // The frame limit keeps a stuck load from hanging the test; the assertion after the loop
    // reports it instead.
    for (int i = 0; i < 6 && !handle->IsCompleted(); ++i) Frame();
    ASSERT_TRUE(handle->IsCompleted());
    EXPECT_EQ(events, (std::vector<std::string>{"loaded Level01"}));
    EXPECT_EQ(SceneManager::CurrentScene(), level);
    EXPECT_EQ(switched, (std::vector<std::string>{"Persist>Level01"}));
    ASSERT_NE(level->Root(), nullptr);
    // The first root carrying a SceneRoot wins, not the first root: Stray precedes LevelRoot but
    // has none, and Late has one but comes second.
    EXPECT_EQ(level->Root()->gameObject()->name(), "LevelRoot");
    EXPECT_EQ(level->Root()->scene(), level);
    EXPECT_TRUE(level->IsValid());
    // The warning is logged once per scene, however many roots go, while each discarded root gets
    // a line of its own.
    EXPECT_EQ(Count("The scene can only have one root node(SceneRoot), others will be destroyed."), 1);
    EXPECT_EQ(Count("Discard root gameObject : Stray"), 1);
    EXPECT_EQ(Count("Discard root gameObject : Late"), 1);
    Frame();  // destruction is deferred to the end of the frame
    EXPECT_EQ(level->scene()->rootCount(), 1);
    EXPECT_NE(engine::SceneManager::GetSceneByName("Persist"), nullptr);  // additive

    auto unload = SceneManager::UnloadAsync("Level01");
    EXPECT_EQ(level->state(), Scene::State::Unloading);
    for (int i = 0; i < 6 && !unload->IsCompleted(); ++i) Frame();
    ASSERT_TRUE(unload->IsCompleted());
    EXPECT_EQ(events, (std::vector<std::string>{"loaded Level01", "unloaded Level01"}));
    // An asynchronous unload keeps the record, so the level pointer stays usable here and in the
    // reload below. The synchronous Unload removes its record.
    EXPECT_EQ(level->state(), Scene::State::Unloaded);
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Level01"), nullptr);
    EXPECT_FALSE(level->IsValid());

    // Loading again by another spelling reuses the record.
    size_t records = SceneManager::SceneList().size();
    auto again = SceneManager::LoadAsync("level01");
    for (int i = 0; i < 6 && !again->IsCompleted(); ++i) Frame();
    ASSERT_TRUE(again->IsCompleted());
    EXPECT_EQ(SceneManager::SceneList().size(), records);
    EXPECT_EQ(SceneManager::GetByName("Level01"), level);
    EXPECT_EQ(level->state(), Scene::State::Loaded);
    EXPECT_TRUE(level->IsValid());
}

// Without a SceneRoot both roots are discarded and the record is not valid, yet the load
// completes, Loaded is raised and the engine scene remains, empty.
TEST_F(SceneManagerFixture, ASceneWithoutSceneRootLosesItsRootsButStillRaisesLoaded) {
    WriteLevels();
    Boot();
    ASSERT_GT(RunUntilSettled(), 0);
    Listen();
    auto handle = SceneManager::LoadAsync("Bare");
    for (int i = 0; i < 6 && !handle->IsCompleted(); ++i) Frame();
    ASSERT_TRUE(handle->IsCompleted());
    EXPECT_EQ(events, (std::vector<std::string>{"loaded Bare"}));
    EXPECT_EQ(SceneManager::CurrentScene(), SceneManager::PersistScene());  // not made active
    EXPECT_FALSE(SceneManager::GetByName("Bare")->IsValid());
    Frame();
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Bare")->rootCount(), 0);

    // No record: the unload still runs, but no event.
    events.clear();
    auto unload = SceneManager::UnloadAsync("Nothing");
    // Two frames give a late event the chance to show up before the list is checked.
    Frame(), Frame();
    EXPECT_TRUE(events.empty());
}

// No frame runs between the two loads and Shutdown, so it must cope with records that were only
// just requested. They are unloaded in list order, Boot first, under the last part of their path:
// "Scenes/A" is reported as "A".
TEST_F(SceneManagerFixture, ShutdownUnloadsEveryRecordInOrderAndKeepsTheLaunchersNode) {
    auto fake = std::make_shared<assettest::FakeLoader>();
    va::AssetManager::SetLoader(fake);
    Boot();
    ASSERT_GT(RunUntilSettled(), 0);
    SceneManager::LoadAsync("Scenes/A");
    SceneManager::LoadAsync("Scenes/B");
    Listen();
    SceneManager::Shutdown();
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded Boot", "unloaded A", "unloaded B"}));
    EXPECT_TRUE(SceneManager::SceneList().empty());
    EXPECT_EQ(SceneManager::PersistScene(), nullptr);
    // Shutdown also drops the subscribers, but only after they have heard the unload events.
    EXPECT_FALSE(SceneManager::Unloaded().HasHandlers());
    Frame();
    std::vector<engine::GameObject*> roots;
    engine::SceneManager::GetSceneByName("Persist")->GetRootGameObjects(roots);
    // The rig was a root of this scene too, and is gone after the frame that carries out the
    // destruction.
    EXPECT_EQ(roots, (std::vector<engine::GameObject*>{node}));
}

// An unknown name returns false and raises nothing. A record loaded as "Scenes/A" is found by its
// short name, and its event and removal are both complete when Unload returns, with no frame in
// between.
TEST_F(SceneManagerFixture, SynchronousUnloadRemovesTheRecordOrKeepsItOnFailure) {
    auto fake = std::make_shared<assettest::FakeLoader>();
    va::AssetManager::SetLoader(fake);
    SceneManager::LoadAsync("Scenes/A");
    Listen();
    EXPECT_FALSE(SceneManager::Unload("Scenes/Nothing"));
    EXPECT_TRUE(SceneManager::Unload("A"));
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded A"}));
    EXPECT_EQ(SceneManager::GetByName("A"), nullptr);
}

// A live object whose aliveness the test can switch off, and whose onUpdate hook lets it change
// the registry in the middle of an update pass.
struct Obj : va::LiveObject {
    std::string name;
    bool alive = true;
    int updates = 0;
    std::function<void()> onUpdate;
    explicit Obj(std::string n) : name(std::move(n)) {}
    engine::Transform* Graph() const override { return nullptr; }
    bool IsAlive() const override { return alive; }
    void OnUpdating() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
};
// Registered like the others but not a LiveObject, so it reaches the strategy without having an
// update of its own.
struct Plain : va::SceneObject {
    engine::Transform* Graph() const override { return nullptr; }
};
// Writes each call to a log it does not own. Two strategies share one log, which makes the order
// of calls between them visible.
struct Strategy : va::ISceneStrategy {
    Strategy(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
    std::vector<std::string>* log;
    std::string tag;
    void OnAdded(va::SceneObject* o) override { log->push_back(tag + "+" + Name(o)); }
    void OnRemoved(va::SceneObject* o) override { log->push_back(tag + "-" + Name(o)); }
    void OnUpdating() override { log->push_back(tag + " update"); }
    static std::string Name(va::SceneObject* o) {
        // The cast gives null for a Plain, which is then logged under a fixed name.
        auto* l = dynamic_cast<Obj*>(o);
        return l ? l->name : "plain";
    }
};

TEST_F(SceneManagerFixture, SceneObjectsGoToTheStrategyAndLiveOnesUpdateWhileAlive) {
    std::vector<std::string> log;
    Obj a("a"), b("b"), c("c");
    Plain p;
    SceneManager::AddObject(&a);
    SceneManager::AddObject(&p);
    SceneManager::AddObject(&b);
    SceneManager::AddObject(&a);  // already registered
    EXPECT_EQ(SceneManager::SceneObjects().size(), 3u);

    Strategy s1(&log, "s1"), s2(&log, "s2");
    SceneManager::SetStrategy(&s1);
    SceneManager::SetStrategy(&s2);
    // A new strategy is told of the objects already registered, in registration order. On
    // replacement the old one sees every removal before the new one sees an addition, which gives
    // 3 + 3 + 3 entries.
    EXPECT_EQ(log, (std::vector<std::string>{"s1+a", "s1+plain", "s1+b", "s1-a", "s1-plain", "s1-b", "s2+a", "s2+plain",
                                             "s2+b"}));
    log.clear();

    b.alive = false;
    a.onUpdate = [&] { SceneManager::AddObject(&c); };  // added during the pass: updated in it
    SceneManager::Update();
    // The strategy updates before the live objects do: its entry precedes the addition that a
    // makes from its own update.
    EXPECT_EQ(log, (std::vector<std::string>{"s2 update", "s2+c"}));
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 0);
    EXPECT_EQ(c.updates, 1);
    // Three objects plus c; being dead only made b miss its update.
    EXPECT_EQ(SceneManager::SceneObjects().size(), 4u);  // the dead one stays registered

    log.clear();
    a.onUpdate = nullptr;
    SceneManager::RemoveObject(&b);
    SceneManager::RemoveObject(&b);
    // The second removal finds nothing and stays silent, so there is one entry rather than two.
    EXPECT_EQ(log, (std::vector<std::string>{"s2-b"}));
    SceneManager::Update();
    EXPECT_EQ(a.updates, 2);
    // The strategies are locals, so the static manager has to let go of s2 before it is destroyed.
    SceneManager::SetStrategy(nullptr);
}

}  // namespace
}  // namespace scenecamtest
