/*
 * Checks the loading path from the static AssetManager calls down to a FakeLoader whose loads last
 * a set number of frames. A request starts at once if a slot is free, waits on standby if not, or
 * joins a load of the same path hash; a successful result goes into the cache, and a later request
 * is answered from there at the next update. Scene operations and the refresh are counted apart,
 * in currentAsyncCount. Each Frame updates the manager first and resumes routines second, which
 * fixes the frame numbers the tests expect.
 */
#include "AssetTestSupport.h"

namespace assettest {
namespace {

using CoreFoundation::YieldHandle;

struct LoaderTest : FrameFixture {
    void SetUp() override {
        FrameFixture::SetUp();
        loader = std::make_shared<FakeLoader>();
        AssetManager::SetLoader(loader);
        // Tests below lower this static cap, even to 0, so each set-up puts it back to a value
        // that holds nothing up.
        AssetManager::SetLoadConcurrency(25);
    }
    std::shared_ptr<FakeLoader> loader;
};

TEST_F(FrameFixture, WithoutLoaderEveryOperationAnswersItsDefault) {
    int updating = 0;
    AssetManager::Updating() += CoreFoundation::Delegate<void()>([&] { ++updating; });
    // Unloading with no loader counts as done and answers true, while loads and queries answer
    // false or null; a caller has to check the handle for null before waiting on it.
    EXPECT_TRUE(AssetManager::Unload("a"));
    EXPECT_TRUE(AssetManager::UnloadScene("s"));
    EXPECT_FALSE(AssetManager::LoadScene("s"));
    EXPECT_FALSE(AssetManager::IsExist("a"));
    EXPECT_EQ(AssetManager::Load("a"), nullptr);
    EXPECT_EQ(AssetManager::LoadAsync("a"), nullptr);
    EXPECT_EQ(AssetManager::LoadSceneAsync("s"), nullptr);
    EXPECT_EQ(AssetManager::RefreshAsync(false), nullptr);
    engine::Routine r = AssetManager::Prepare();
    EXPECT_FALSE(r.MoveNext());  // ends at its first step
    AssetManager::Update();
    EXPECT_EQ(updating, 1);
    EXPECT_EQ(AssetManager::AssetId("UI\\Icon.png"), AssetManager::AssetId("ui/icon.png"));
}

TEST_F(LoaderTest, StartUpRoutinesAreTheLoadersLookedUpAtTheFirstStep) {
    engine::Routine prepare = AssetManager::Prepare();  // made before any loader change
    AssetManager::SetLoader(nullptr);
    AssetManager::SetLoader(loader);
    // With no loader the routine would end at this step, so true shows that the loader's own
    // routine is running.
    EXPECT_TRUE(prepare.MoveNext());  // the base pauses one frame
    EXPECT_FALSE(prepare.MoveNext());
}

TEST_F(LoaderTest, LoadsWaitFirstInFirstOutUnderTheConcurrencyCap) {
    AssetManager::SetLoadConcurrency(2);
    std::vector<AssetHandle::Ptr> h;
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        loader->Add(n);
        h.push_back(AssetManager::LoadAsync(n));
    }
    EXPECT_EQ(loader->started, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loader->standbyCount(), 3u);
    Frame();  // a and b complete in the routine pass; their slots free for the next update
    EXPECT_TRUE(h[0]->IsCompleted());
    EXPECT_TRUE(h[1]->IsCompleted());
    // The slots are free now, but the queue is served in the update, which this frame ran before
    // its routines.
    EXPECT_EQ(loader->started.size(), 2u);
    Frame();
    EXPECT_EQ(loader->started, (std::vector<std::string>{"a", "b", "c", "d"}));
    Frame(3);
    EXPECT_EQ(loader->started.back(), "e");
    EXPECT_TRUE(h[4]->IsCompleted());
    EXPECT_EQ(h[4]->Asset(), loader->assets["e"].get());
}

TEST_F(LoaderTest, NothingStartsWhileTheCapIsZero) {
    AssetManager::SetLoadConcurrency(0);
    loader->Add("a");
    auto h = AssetManager::LoadAsync("a");
    Frame(3);
    EXPECT_TRUE(loader->started.empty());
    EXPECT_FALSE(h->IsCompleted());
    // A cap of 0 keeps the request instead of refusing it; raising the cap is enough for an update
    // to start it.
    AssetManager::SetLoadConcurrency(1);
    Frame(2);
    EXPECT_TRUE(h->IsCompleted());
}

TEST_F(LoaderTest, DuplicateRequestsJoinOneLoadAndCompleteAfterIt) {
    loader->Add("UI/Icon.png");
    std::vector<std::string> order;
    auto first = AssetManager::LoadAsync("UI/Icon.png");
    auto second = AssetManager::LoadAsync("ui\\icon.png");  // same path hash
    first->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([&](YieldHandle*) { order.push_back("first"); }));
    second->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([&](YieldHandle*) { order.push_back("second"); }));
    EXPECT_EQ(loader->started.size(), 1u);
    Frame();
    // Two handles share one load: the joined handle gets the same object, and its listener runs
    // after the first one's.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(second->Asset(), first->Asset());
    EXPECT_NE(first->Asset(), nullptr);
    EXPECT_EQ(loader->cacheCount(), 1u);
}

TEST_F(LoaderTest, CacheHitsCompleteAtTheNextUpdateWithoutALoad) {
    loader->Add("a");
    AssetManager::LoadAsync("a");
    Frame();
    auto hit = AssetManager::LoadAsync("a");
    bool called = false;
    hit->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([&](YieldHandle*) {
        called = true;
        // A listener asking for another cached asset is answered in the same pass.
        AssetManager::LoadAsync("a");
    }));
    // A hit is not answered inside LoadAsync, so a caller has time to attach a listener; the
    // update alone delivers it, with no routine pass.
    EXPECT_FALSE(hit->IsCompleted());
    AssetManager::Update();
    EXPECT_TRUE(called);
    EXPECT_EQ(hit->Asset(), loader->assets["a"].get());
    EXPECT_EQ(loader->started.size(), 1u);
}

TEST_F(LoaderTest, SynchronousLoadCachesAndLogsFailures) {
    loader->Add("a");
    EXPECT_EQ(AssetManager::Load("a"), loader->assets["a"].get());
    EXPECT_EQ(AssetManager::Load<engine::AssetBundle>("a"), nullptr);  // other type: null, still cached
    EXPECT_EQ(loader->cacheCount(), 1u);
    EXPECT_EQ(AssetManager::Load("missing"), nullptr);
    EXPECT_EQ(CountLogs("Load asset failed: missing"), 1);
}

TEST_F(LoaderTest, FailedLoadsAreNotCachedAndLoadAgain) {
    auto h = AssetManager::LoadAsync("missing");
    Frame();
    EXPECT_TRUE(h->IsCompleted());
    EXPECT_EQ(h->Asset(), nullptr);
    AssetManager::LoadAsync("missing");
    // The null result left no cache entry, so the second request reaches LoadAsyncImpl again, at
    // once because a slot is free.
    EXPECT_EQ(loader->started.size(), 2u);
}

TEST_F(LoaderTest, PurgeRemovesDeadEntriesOnTheHundredAndFirstUpdate) {
    loader->Add("a");
    AssetManager::Load("a");
    loader->assets.clear();  // the asset dies; its cache entry stays until the purge
    // The object is already gone, yet cacheCount still includes its entry: 100 updates change
    // nothing and the 101st purges it, so the count is no measure of live assets.
    for (int i = 0; i < 100; ++i) AssetManager::Update();
    EXPECT_EQ(loader->cacheCount(), 1u);
    AssetManager::Update();
    EXPECT_EQ(loader->cacheCount(), 0u);
}

TEST_F(LoaderTest, ADestroyedCacheEntryIsReplacedNotReportedAsExisting) {
    loader->Add("a");
    AssetManager::Load("a");
    loader->Add("a");  // the old object is destroyed, a new one is there to load
    auto h = AssetManager::LoadAsync("a");
    EXPECT_FALSE(h->IsCompleted());
    // Load goes through LoadImpl and leaves no mark in started, so the 1 here is the asynchronous
    // load alone.
    EXPECT_EQ(loader->started.size(), 1u);  // no cache hit on a destroyed object
    Frame();
    EXPECT_EQ(h->Asset(), loader->assets["a"].get());
    EXPECT_EQ(CountLogs("already exists"), 0);
    EXPECT_EQ(AssetManager::Load("a"), loader->assets["a"].get());
}

TEST_F(LoaderTest, UnloadOfAWaitingOrLoadingRequestCompletesEveryWaiter) {
    AssetManager::SetLoadConcurrency(1);
    loader->Add("a");
    loader->Add("b");
    loader->frames = 3;
    // With one slot, "a" holds it and "b" waits, each with a second request joined to it, so
    // unloading is tried in both states.
    auto loading = AssetManager::LoadAsync("a");
    auto loadingJoin = AssetManager::LoadAsync("a");
    auto waiting = AssetManager::LoadAsync("b");
    auto waitingJoin = AssetManager::LoadAsync("b");
    int calls = 0;
    for (auto& h : {loading, waiting})
        h->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([&](YieldHandle*) { ++calls; }));
    EXPECT_TRUE(AssetManager::Unload("b"));
    EXPECT_TRUE(waiting->IsCompleted());
    EXPECT_TRUE(waitingJoin->IsCompleted());
    EXPECT_TRUE(AssetManager::Unload("a"));
    EXPECT_TRUE(loading->IsCompleted());
    EXPECT_TRUE(loadingJoin->IsCompleted());
    // One call for each handle that has a listener: unloading notifies the waiter, though with a
    // null asset.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(loading->Asset(), nullptr);
    EXPECT_EQ(loader->loadingCount(), 0u);
    EXPECT_EQ(loader->standbyCount(), 0u);
    EXPECT_FALSE(AssetManager::Unload("a"));
    // The slot is free: a new request loads afresh.
    loader->frames = 1;
    auto again = AssetManager::LoadAsync("a");
    Frame();
    EXPECT_EQ(again->Asset(), loader->assets["a"].get());
    // Both starts are "a"; "b" left the queue before it ever had a slot.
    EXPECT_EQ(loader->started.size(), 2u);
}

TEST_F(LoaderTest, InterruptingAPrimaryHandleFromOutsideFreesItsSlot) {
    AssetManager::SetLoadConcurrency(1);
    loader->Add("a");
    loader->Add("b");
    loader->frames = 5;
    auto a = AssetManager::LoadAsync("a");
    auto joined = AssetManager::LoadAsync("a");
    auto b = AssetManager::LoadAsync("b");
    a->Interrupt(false);  // as a batch cancel does: the loader is not told
    auto again = AssetManager::LoadAsync("a");  // must not join the dead handle
    EXPECT_FALSE(again->IsCompleted());
    EXPECT_FALSE(joined->IsCompleted());  // the load passed to the request that joined it
    // Two loads of 5 frames share one slot, 10 frames in all; 12 leaves two for handing the slot
    // over.
    Frame(12);
    EXPECT_TRUE(b->IsCompleted());
    EXPECT_TRUE(again->IsCompleted());
    EXPECT_EQ(again->Asset(), loader->assets["a"].get());
    EXPECT_EQ(joined->Asset(), loader->assets["a"].get());
    EXPECT_EQ(CountLogs("Repeat submit complete"), 0);
}

TEST_F(LoaderTest, ShutdownInterruptsLoadsAndForgetsTheQueue) {
    AssetManager::SetLoadConcurrency(1);
    loader->Add("a");
    loader->Add("b");
    auto a = AssetManager::LoadAsync("a");
    auto aj = AssetManager::LoadAsync("a");
    auto b = AssetManager::LoadAsync("b");
    AssetManager::Shutdown();
    for (auto& h : {a, aj, b}) EXPECT_TRUE(h->IsCompleted());
    EXPECT_EQ(loader->loadingCount() + loader->standbyCount(), 0u);
    // The interrupted load would have ended within these frames; the cache must stay empty even
    // so.
    Frame(2);
    EXPECT_EQ(loader->cacheCount(), 0u);
}

TEST_F(LoaderTest, CleanUpWaitsForLoadsAndHoldsBackNewOnes) {
    loader->Add("a");
    loader->Add("b");
    loader->frames = 2;
    auto a = AssetManager::LoadAsync("a");
    auto refresh = AssetManager::RefreshAsync(false);
    Frame();
    // The asset load in flight does not raise this counter; it covers exclusive work, and the
    // clean-up has not begun its own.
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);  // still waiting for "a"
    Frame();
    EXPECT_TRUE(a->IsCompleted());
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 1);  // the clean-up began in the same pass
    EXPECT_FALSE(refresh->IsCompleted());
    auto b = AssetManager::LoadAsync("b");
    // Dispatched, its implementation waits while the clean-up runs (which of the two routines
    // the engine resumes first in a frame is not part of the contract: allow one frame more).
    for (int i = 0; i < 2 && !refresh->IsCompleted(); ++i) {
        EXPECT_EQ(loader->started.size(), 1u);
        Frame();
    }
    EXPECT_TRUE(refresh->IsCompleted());
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);
    // "b" may now start and then pauses for 2 frames; the third covers the start.
    Frame(3);
    EXPECT_EQ(loader->started.size(), 2u);
    EXPECT_TRUE(b->IsCompleted());
}

TEST_F(LoaderTest, SceneOperationsStartAtOnceAndReleaseTheCounter) {
    loader->holdScenes = true;
    auto refresh = AssetManager::RefreshAsync(true);  // nothing in flight: its work begins at once
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 1);
    auto scene = AssetManager::LoadSceneAsync("Level01");
    EXPECT_EQ(loader->scenesStarted.size(), 1u);
    // The scene load does not wait for the running clean-up, so both are counted together: 1 + 1 =
    // 2.
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 2);
    Frame(3);
    EXPECT_TRUE(refresh->IsCompleted());
    // The clean-up gave back its own 1; the held scene keeps the other until it is released.
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 1);
    loader->releaseScenes = true;
    Frame();
    EXPECT_TRUE(scene->IsCompleted());
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);
}

TEST_F(LoaderTest, InterruptingAnExclusiveOperationWithoutListenersReleasesTheCounter) {
    // Scenes are held and never released in this test, so the scene load cannot finish by itself:
    // its count must come back through the interrupt.
    loader->holdScenes = true;
    using Start = std::function<YieldHandle::Ptr()>;
    int which = 0;
    for (const Start& start : {Start([] { return AssetManager::LoadSceneAsync("Level01"); }),
                               Start([] { return AssetManager::UnloadSceneAsync("Level01"); }),
                               Start([] { return AssetManager::RefreshAsync(false); })}) {
        SCOPED_TRACE(which++);
        YieldHandle::Ptr h = start();
        // Each round has to start from 0; a count left behind by one operation would show up here
        // as 2 in the next.
        EXPECT_EQ(AssetLoader::currentAsyncCount(), 1);
        h->Interrupt(false);
        Frame(3);  // the clean-up's engine operation ends first
        EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);
    }
    // Later loads are not held back.
    loader->Add("a");
    auto a = AssetManager::LoadAsync("a");
    Frame(2);
    EXPECT_TRUE(a->IsCompleted());
    EXPECT_EQ(a->Asset(), loader->assets["a"].get());
}

}  // namespace
}  // namespace assettest
