/*
 * Checks the pools of game objects that AssetSpawner fills from asynchronously loaded templates.
 * Add registers a name as pending, Build loads the pending names, and once a template arrives its
 * pool is filled with copies that Spawn hands out and Recycle takes back. SpawnAsync queues a
 * callback instead, which the spawner's Update serves one per frame. The tests call that Update
 * themselves, since Frame drives the asset manager and not the spawner.
 */
#include "AssetTestSupport.h"
#include "assets/AssetSpawner.h"
#include "engine/scene/GameObject.h"

namespace assettest {
namespace {

// Serves detached game-object templates by name.
class TemplateLoader : public FakeLoader {
public:
    std::map<std::string, engine::Ref<engine::GameObject>> templates;
    engine::GameObject* AddTemplate(const std::string& name) {
        auto* g = engine::GameObject::CreateDetached(name);
        templates[name] = g;
        return g;
    }

protected:
    // Serves the synchronous load directly and LoadAsyncImpl below; an unknown name gives null,
    // which then counts as a failed load.
    engine::Object* LoadImpl(const std::string& n, const engine::TypeInfo*) override {
        auto it = templates.find(n);
        return it == templates.end() ? nullptr : it->second.get();
    }
    engine::Routine LoadAsyncImpl(AssetHandle::Ptr c) override {
        started.push_back(c->Name());
        co_await engine::Next();
        c->Complete({engine::Variant(LoadImpl(c->Name(), nullptr))});
    }
};

struct SpawnerTest : FrameFixture {
    void SetUp() override {
        FrameFixture::SetUp();
        engine::SceneManager::CreateScene("Game");
        loader = std::make_shared<TemplateLoader>();
        loader->AddTemplate("Fx/Fire");
        loader->AddTemplate("Fx/Smoke");
        AssetManager::SetLoader(loader);
        AssetManager::SetLoadConcurrency(25);
    }
    std::shared_ptr<TemplateLoader> loader;
};

TEST_F(SpawnerTest, PoolsBuildOnceTheAssetArrivesAndGrowOnRequest) {
    AssetSpawner spawner;
    int builded = 0;
    spawner.Builded += CoreFoundation::Delegate<void(const std::string&, engine::Object*)>(
        [&](const std::string& n, engine::Object*) { builded += n == "Fx/Fire"; });
    EXPECT_TRUE(spawner.Add("Fx/Fire", 2));
    EXPECT_FALSE(spawner.Add("Fx/Fire", 5));  // pending
    EXPECT_TRUE(spawner.Contains("Fx/Fire"));
    EXPECT_EQ(spawner.Spawn("Fx/Fire"), nullptr);
    EXPECT_EQ(CountLogs("The asset spawner are not ready yet."), 1);
    EXPECT_EQ(spawner.Spawn("Fx/None"), nullptr);
    auto build = spawner.Build();
    Frame(3);
    ASSERT_TRUE(build->IsCompleted());
    // The event fires once for each instance built, so a pool of 2 adds 2.
    EXPECT_EQ(builded, 2);
    engine::Object* a = spawner.Spawn("Fx/Fire");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, loader->templates["Fx/Fire"].get());  // a copy, not the template
    EXPECT_TRUE(spawner.Recycle("Fx/Fire", a));
    EXPECT_TRUE(spawner.Add("Fx/Fire", 4));
    EXPECT_EQ(spawner.GetPool("Fx/Fire")->Capacity(), 4);
    // Add on a ready pool can raise its capacity but does not lower it: asking for 1 leaves 4.
    EXPECT_TRUE(spawner.Add("Fx/Fire", 1));
    EXPECT_EQ(spawner.GetPool("Fx/Fire")->Capacity(), 4);
    spawner.DestroyAll();
    EXPECT_FALSE(spawner.Contains("Fx/Fire"));
}

TEST_F(SpawnerTest, RemovingANameFromOneSpawnerLeavesAnotherSharingTheLoadToComplete) {
    AssetSpawner first, second;
    first.Add("Fx/Fire", 1);
    second.Add("Fx/Fire", 1);
    auto firstBuild = first.Build();
    auto secondBuild = second.Build();  // joins the first spawner's load
    EXPECT_EQ(loader->started.size(), 1u);
    // Cancelling this entry must not end the load itself, because the second spawner's request has
    // joined it.
    EXPECT_TRUE(first.Remove("Fx/Fire"));  // cancels the first spawner's batch entry
    Frame(4);
    EXPECT_TRUE(secondBuild->IsCompleted());
    EXPECT_NE(second.Spawn("Fx/Fire"), nullptr);
    EXPECT_TRUE(firstBuild->IsCompleted());
}

TEST_F(SpawnerTest, QueuedSpawnsAreServedOncePerFrame) {
    AssetSpawner spawner;
    spawner.Add("Fx/Fire", 3);
    spawner.Build();
    Frame(3);
    std::vector<int> served;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 3; ++i)
        handles.push_back(spawner.SpawnAsync("Fx/Fire", [&served, i](engine::Object* o) {
            if (o) served.push_back(i);
        }));
    // Queued requests get handles from 2 up, because the low values have meanings of their own:
    // the end of this test gets 1 for a spawn done inside the call and 0 for a null callback.
    EXPECT_EQ(handles, (std::vector<uint32_t>{2, 3, 4}));
    spawner.Update();
    spawner.Update();  // same frame: nothing more
    EXPECT_EQ(served, std::vector<int>{0});
    Frame();
    spawner.Update();
    Frame();
    spawner.Update();
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2}));

    served.clear();
    for (int i = 0; i < 3; ++i) spawner.SpawnAsync("Fx/Fire", [&served, i](engine::Object*) { served.push_back(i); });
    uint32_t dropped = spawner.SpawnAsync("Fx/Fire", [&served](engine::Object*) { served.push_back(99); });
    spawner.RemoveSpawnAsync(dropped);
    // The flush lifts the limit of one per frame: this is still the frame of the last Update, yet
    // all three are served in order, and the removed one is not.
    spawner.FlushAsyncSpawn();
    spawner.Update();
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2}));

    spawner.SetEnabledAsyncSpawn(false);
    bool now = false;
    // With queueing off, the callback runs before SpawnAsync returns.
    EXPECT_EQ(spawner.SpawnAsync("Fx/Fire", [&](engine::Object* o) { now = o != nullptr; }), 1u);
    EXPECT_TRUE(now);
    EXPECT_EQ(spawner.SpawnAsync("Fx/Fire", nullptr), 0u);
}

TEST_F(SpawnerTest, RemovingAPendingNameCancelsItsLoad) {
    AssetSpawner spawner;
    spawner.Add("Fx/Smoke", 2);
    spawner.Add("Fx/Gone", 1);  // never loads: the name can be added again
    spawner.Build();
    EXPECT_TRUE(spawner.Remove("Fx/Smoke"));
    Frame(3);
    EXPECT_FALSE(spawner.Contains("Fx/Smoke"));
    // The name was removed before its pool existed, so none may appear once the frames of the load
    // have passed.
    EXPECT_EQ(spawner.GetPool("Fx/Smoke"), nullptr);
    EXPECT_FALSE(spawner.Contains("Fx/Gone"));
    EXPECT_FALSE(spawner.Remove("Fx/Smoke"));
}

}  // namespace
}  // namespace assettest
