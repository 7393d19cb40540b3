/*
 * Tests three pools: parked world objects, copies of model templates, and reference-counted
 * template assets. Time is simulated: Tick moves the clock and runs one player frame, and that
 * frame's input hook pumps the AssetManager. The fake loader waits one frame before it answers, so
 * a load needs more than one tick to reach its callback. The pools are reached through static
 * calls, so the counts expected on a line depend on everything parked, popped or loaded earlier in
 * that test.
 */
#include "WorldFixture.h"
#include "assets/AssetBatcher.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/player/Player.h"
#include "engine/scene/Lifecycle.h"
#include "framework/helpers/StringHelper.h"
#include "world/PooledAssets.h"
#include "world/PooledObjects.h"
#include "world/PooledTemplateAssets.h"
#include "world/WorldServices.h"

namespace worldtest {
namespace {

using engine::GameObject;

// Model templates by path, loaded one frame after the request.
class TemplateLoader : public assets::AssetLoader {
public:
    std::map<std::string, GameObject*> templates;
    // Requests and unloads in order, which lets a test prove that a pool hit caused no new
    // request.
    std::vector<std::string> started, unloaded;
    // Gives each template one child, so a test can tell that a copy took the whole hierarchy.
    GameObject* Add(const std::string& path) {
        GameObject* t = GameObject::CreateDetached(path);
        GameObject::CreateDetached("child")->transform()->SetParent(t->transform());
        templates[path] = t;
        return t;
    }
    bool IsExist(const std::string& name, const engine::TypeInfo*) override { return templates.count(name) > 0; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo*) override {
        auto it = templates.find(name);
        return it == templates.end() ? nullptr : it->second;
    }
    engine::Routine LoadAsyncImpl(assets::AssetHandle::Ptr context) override {
        // Recorded before the wait, so a request counts as started even while its answer is
        // outstanding.
        started.push_back(context->Name());
        co_await engine::Next();
        // Looked up after the wait, so the answer reflects the templates present at completion,
        // not at the request.
        auto it = templates.find(context->Name());
        // A missing template also completes the request, with a null asset; otherwise its callers
        // would go on waiting.
        context->Complete(
            {engine::Variant(it == templates.end() ? nullptr : static_cast<engine::Object*>(it->second))});
    }
    void UnloadImpl(const std::string& name) override { unloaded.push_back(name); }
    engine::Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    engine::Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

class Pools : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        engine::Application::SetPlaying(true);
        // Lets one Tick carry a long step such as 121 s without it being cut to a shorter frame.
        engine::Time::set_maximumDeltaTime(1000);
        loader = std::make_shared<TemplateLoader>();
        assets::AssetManager::SetLoader(loader);
        // Caps the loads in flight, so a test that asks for 90 templates needs several rounds.
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        // Ties loading to frames: without a Tick no queued load moves on.
        player->onInput = [] { assets::AssetManager::Update(); };
        Tick(0.1);
    }
    void TearDown() override {
        // The player goes first so no further frame can run; then the loader reference is reset
        // and running routines are stopped before the base fixture is torn down.
        player.reset();
        BaseObject::assetLoader().Reset();
        engine::RoutineScheduler::Main().StopEverything();
        WorldFixture::TearDown();
    }
    void Tick(double dt) {
        // The clock moves before the frame, so everything in that frame sees the new time.
        clock->Advance(dt);
        player->RunFrame();
    }
    // A new placed object of the type, parked.
    BaseObject* Parked(const std::string& type) {
        BaseObject* o = BaseObject::New();
        // The name is set by hand because the object did not come from Pop; Free uses it to find
        // the pool.
        o->TypeNameInPool = type;
        o->Initialize(0, 0, type, "o", nullptr, nullptr);
        PooledObjects::Free(o);
        return o;
    }
    std::shared_ptr<TemplateLoader> loader;
    std::unique_ptr<engine::Player> player;
};

// Parking hides the object and moves it under the pool's node; popping returns the same object.
// The rest covers what happens at the edges: equal hashes, a full pool, no name, a double free and
// a dead entry.
TEST_F(Pools, ObjectPoolsParkReuseCapAndKeyByTheFullName) {
    BaseObject* o = Parked("npc");
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 1);
    EXPECT_FALSE(o->Graph()->activeSelf());
    EXPECT_EQ(o->GetTransform()->parent(), PooledObjects::SceneParentNode());
    EXPECT_EQ(PooledObjects::SceneParentNode()->parent(), BaseObject::SceneParentNode());
    EXPECT_EQ(PooledObjects::Pop("npc"), o);

    // "b!" and "a@" share their x31 hash: still two pools.
    ASSERT_EQ(CoreFoundation::StringHelper::LowerHashCode("b!"), CoreFoundation::StringHelper::LowerHashCode("a@"));
    // With a x31 hash, "b!" gives 98 * 31 + 33 = 3071 and "a@" gives 97 * 31 + 64 = 3071. A pool
    // found by hash alone would hand this object to the next request.
    Parked("b!");
    // Nothing is parked under this name, so a new object is made and stamped with it.
    BaseObject* fresh = PooledObjects::Pop("a@");
    EXPECT_EQ(fresh->TypeNameInPool, "a@");
    EXPECT_EQ(PooledObjects::ParkedCount("b!"), 1);

    // Capacity 2: a third freed object is destroyed.
    PooledObjects::SetCapacity("cap", 2);
    Parked("cap");
    Parked("cap");
    engine::Ref<BaseObject> third(Parked("cap"));
    EXPECT_EQ(PooledObjects::ParkedCount("cap"), 2);
    // This object was placed, so unlike the loose one below it goes only when pending destroys are
    // processed.
    engine::Lifecycle::ProcessDestroys();
    EXPECT_FALSE(third);

    // No pool name: destroyed; freeing an entry twice: refused and logged.
    BaseObject* loose = PooledObjects::Pop("");
    EXPECT_TRUE(loose->TypeNameInPool.empty());
    engine::Ref<BaseObject> looseRef(loose);
    PooledObjects::Free(loose);
    EXPECT_FALSE(looseRef);  // never placed: freed at once
    BaseObject* twice = Parked("npc");
    PooledObjects::Free(twice);
    EXPECT_EQ(Logged("is already parked; refused"), 1u);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 1);

    // A parked entry whose node someone else destroyed is skipped.
    BaseObject* gone = Parked("npc");
    engine::DestroyImmediate(gone->Graph());
    // The dead entry was parked last and would be next in line; Pop passes over it to the one
    // parked before.
    EXPECT_EQ(PooledObjects::Pop("npc"), twice);
}

// Two limits act together: a pool sheds only after 60 s without a pop, and then one object per
// sweep with at least 0.2 s between them.
TEST_F(Pools, IdleObjectPoolsShedOnePerSweepAtLeastAFifthOfASecondApart) {
    for (int i = 0; i < 5; ++i) Parked("npc");
    auto sweep = [](double) { PooledObjects::Update(); };
    Tick(59.9);
    sweep(0);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 5);
    // 59.9 + 0.2 = 60.1 s since the objects were parked.
    Tick(0.2);  // past 60 s idle
    sweep(0);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 4);
    Tick(0.1);
    sweep(0);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 4);  // within 0.2 s of the last
    // 0.1 + 0.15 = 0.25 s since the last object was shed, so one more may go.
    Tick(0.15);
    sweep(0);
    sweep(0);  // at most one per sweep
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 3);
    // A pop (even of a new object) restarts the 60 s.
    PooledObjects::Free(PooledObjects::Pop("npc"));
    Tick(30);
    sweep(0);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 3);
    Tick(31);
    sweep(0);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 2);
    PooledObjects::Clear();
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 0);
}

// A first load goes through the loader and answers some frames later; once a copy is parked, the
// next load takes it without a request.
TEST_F(Pools, AssetCopiesComeFromTheBatcherOrThePoolAtTheNextUpdate) {
    loader->Add("Models/tree");
    std::vector<GameObject*> got;
    PooledAssets::Load("Models/tree", true, [&](GameObject* g) { got.push_back(g); });
    EXPECT_TRUE(got.empty());
    // Two frames are needed, because the loader waits one after it has been asked.
    Tick(0.1);
    Tick(0.1);
    ASSERT_EQ(got.size(), 1u);
    GameObject* copy = got[0];
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, loader->templates["Models/tree"]);
    EXPECT_EQ(copy->transform()->childCount(), 1);
    EXPECT_EQ(copy->transform()->parent()->gameObject()->name(), "UsingAssets");
    // Copies are handed out inactive; showing them is left to the caller.
    EXPECT_FALSE(copy->activeSelf());

    PooledAssets::Free(copy);
    EXPECT_EQ(PooledAssets::ParkedCount("Models/tree"), 1);
    EXPECT_EQ(copy->transform()->parent()->gameObject()->name(), "PooledAssets");
    // The second free must not park the copy again, or two later loads could receive the same
    // node.
    PooledAssets::Free(copy);
    EXPECT_EQ(Logged("is already parked; refused"), 1u);
    GameObject* stranger = GameObject::Create("stranger");
    // A node the pool did not hand out is left alone and reported by instance id and name.
    PooledAssets::Free(stranger);
    EXPECT_EQ(
        Logged("未通过PooledObjects加载的资源，不处理: " + std::to_string(stranger->GetInstanceID()) + ", stranger"),
        1u);

    // A hit is answered at the next update, never inside the call.
    PooledAssets::Load("Models/tree", false, [&](GameObject* g) { got.push_back(g); });
    EXPECT_EQ(got.size(), 1u);
    // Only the pool is updated, no frame runs, so the answer must come from the parked copy; the
    // request count below stays at 1.
    PooledAssets::Update();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], copy);
    EXPECT_EQ(loader->started.size(), 1u);

    // No path: null at once; no handler: logged, the load goes on.
    PooledAssets::Load("", false, [&](GameObject* g) { got.push_back(g); });
    EXPECT_EQ(got.back(), nullptr);
    PooledAssets::Load("Models/tree", false, nullptr);
    EXPECT_EQ(Logged("PooledAssets.Load未设置回调 Models/tree"), 1u);
    // A missing template answers null.
    PooledAssets::Load("Models/none", true, [&](GameObject* g) { got.push_back(g); });
    Tick(0.1);
    Tick(0.1);
    EXPECT_EQ(got.back(), nullptr);
}

// Prewarming compares the parked count with the wanted one, and if it is lower makes the whole
// wanted number.
TEST_F(Pools, PrewarmMakesTheFullCountAndParkedCopiesDestroyedElsewhereAreSkipped) {
    loader->Add("Models/rock");
    PooledAssets::Create("Models/rock", 3, true);
    Tick(0.1);
    Tick(0.1);
    EXPECT_EQ(PooledAssets::ParkedCount("Models/rock"), 3);
    // 3 parked is below 5, so 5 more are made: 3 + 5 = 8.
    PooledAssets::Create("Models/rock", 5, true);
    for (int i = 0; i < 4; ++i) Tick(0.1);
    EXPECT_EQ(PooledAssets::ParkedCount("Models/rock"), 8);  // the full count, not the shortfall
    size_t before = loader->started.size();
    // 8 parked already covers 5, so no request is started.
    PooledAssets::Create("Models/rock", 5, true);
    EXPECT_EQ(loader->started.size(), before);

    // The newest parked copy is destroyed by someone else: the next one is handed out.
    std::vector<GameObject*> got;
    PooledAssets::Load("Models/rock", false, [&](GameObject* g) { got.push_back(g); });
    PooledAssets::Update();
    ASSERT_EQ(got.size(), 1u);
    PooledAssets::Free(got[0]);
    // The copy was just freed and is therefore the newest; destroying it leaves a dead entry at
    // the front of the line.
    engine::DestroyImmediate(got[0]);
    got.clear();
    PooledAssets::Load("Models/rock", false, [&](GameObject* g) { got.push_back(g); });
    PooledAssets::Update();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0], nullptr);

    // Idle for 120 s: one copy per sweep.
    int parked = PooledAssets::ParkedCount("Models/rock");
    Tick(121);
    PooledAssets::Update();
    // The clock has not moved since the first sweep, so this one sheds nothing.
    PooledAssets::Update();
    EXPECT_EQ(PooledAssets::ParkedCount("Models/rock"), parked - 1);
}

// Each load takes a reference and each Remove gives one back. Unreferenced entries stay until a
// Remove finds more than 90 held.
TEST_F(Pools, TemplateAssetsAreCountedCollectedAndFailuresRemembered) {
    for (int i = 0; i < 91; ++i) loader->Add("Clips/" + std::to_string(i));
    int answered = 0;
    for (int i = 0; i < 90; ++i)
        PooledTemplateAssets::Load("Clips/" + std::to_string(i), true,
                                   [&](engine::Object* a) { answered += a != nullptr; });
    // At 25 loads at a time, 90 requests take four rounds (25, 25, 25 and 15); ten ticks leave
    // room for that.
    for (int i = 0; i < 10; ++i) Tick(0.1);
    EXPECT_EQ(answered, 90);
    EXPECT_EQ(PooledTemplateAssets::AssetsCount(), 90);
    // Loaded: a second load answers at once with the same asset.
    engine::Object* again = nullptr;
    PooledTemplateAssets::Load("Clips/0", false, [&](engine::Object* a) { again = a; });
    EXPECT_EQ(again, loader->templates["Clips/0"]);
    PooledTemplateAssets::Remove("Clips/0");
    // This path was loaded twice and so needs two removals to reach zero; the hash names the same
    // entry as the path.
    PooledTemplateAssets::Remove(PooledTemplateAssets::HashOf("Clips/0"));  // by hash
    PooledTemplateAssets::Remove("Clips/1");
    EXPECT_EQ(PooledTemplateAssets::AssetsCount(), 90);  // 90 held: no collection
    EXPECT_EQ(PooledTemplateAssets::Find("Clips/0")->refCount, 0);

    // Takes the held count to 91. The entry is loaded and keeps its reference although no handler
    // was given.
    PooledTemplateAssets::Load("Clips/90", true, nullptr);
    Tick(0.1);
    Tick(0.1);
    PooledTemplateAssets::Remove("Clips/2");  // 91 held: collects every unreferenced loaded entry
    // Paths 0, 1 and 2 have no references left: 91 - 3 = 88.
    EXPECT_EQ(PooledTemplateAssets::AssetsCount(), 88);
    EXPECT_EQ(PooledTemplateAssets::Find("Clips/1"), nullptr);
    EXPECT_EQ(loader->unloaded.size(), 3u);
    EXPECT_EQ(Logged("I:<color=yellow>Collect 3 88</color>"), 1u);

    // A failed template: the first and every queued requester get null; later loads answer at
    // once without a request.
    std::vector<engine::Object*> got;
    PooledTemplateAssets::Load("Clips/missing", true, [&](engine::Object* a) { got.push_back(a); });
    PooledTemplateAssets::Load("Clips/missing", false, [&](engine::Object* a) { got.push_back(a); });
    Tick(0.1);
    Tick(0.1);
    EXPECT_EQ(got, (std::vector<engine::Object*>{nullptr, nullptr}));
    // Two requesters asked, but a failed entry keeps no references, so neither has to call Remove.
    EXPECT_EQ(PooledTemplateAssets::Find("Clips/missing")->refCount, 0);
    EXPECT_TRUE(PooledTemplateAssets::IsFailedAssets(PooledTemplateAssets::HashOf("Clips/missing")));
    size_t requests = loader->started.size();
    PooledTemplateAssets::Load("Clips/missing", true, [&](engine::Object* a) { got.push_back(a); });
    // The third answer arrived inside the call, with no tick in between.
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(loader->started.size(), requests);
}

}  // namespace
}  // namespace worldtest
