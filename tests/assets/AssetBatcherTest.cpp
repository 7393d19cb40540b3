/*
 * Drives an AssetBatcher over a fake loader, frame by frame, and checks how its requests become
 * loads. Request queues a name and hands back a proxy handle, Begin starts the batch, and each
 * Frame updates the asset manager and then resumes routines, so a load finished in one frame makes
 * room for the next entry a frame later. The manager's loader and cap are static state, which
 * SetUp sets afresh for each test.
 */
#include "AssetTestSupport.h"
#include "assets/AssetBatcher.h"

namespace assettest {
namespace {

using CoreFoundation::Delegate;
using CoreFoundation::YieldHandle;

struct BatcherTest : FrameFixture {
    void SetUp() override {
        FrameFixture::SetUp();
        loader = std::make_shared<FakeLoader>();
        AssetManager::SetLoader(loader);
        // A cap of 25 is far above the four assets, so the batcher's own limit decides what may
        // start.
        AssetManager::SetLoadConcurrency(25);
        for (const char* n : {"a", "b", "c", "d"}) loader->Add(n);
    }
    std::shared_ptr<FakeLoader> loader;
};

TEST_F(BatcherTest, RepeatedRequestsShareOneProxyAndTheCapHandsOverOneAtATime) {
    AssetBatcher batcher(1);
    auto a = batcher.Request("a");
    EXPECT_EQ(batcher.Request("A"), a);  // same path hash
    batcher.Request("b");
    batcher.Request("c");
    EXPECT_EQ(batcher.totalCount(), 3);
    auto batch = batcher.Begin();
    EXPECT_EQ(batcher.Begin(), batch);
    EXPECT_EQ(loader->started, std::vector<std::string>{"a"});  // inside Begin
    Frame();
    EXPECT_TRUE(a->IsCompleted());
    EXPECT_EQ(a->Asset(), loader->assets["a"].get());
    EXPECT_EQ(loader->started.size(), 1u);
    Frame();
    EXPECT_EQ(loader->started.size(), 2u);  // the next entry, at the step after
    Frame(6);
    EXPECT_EQ(loader->started, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(batch->IsCompleted());
    EXPECT_TRUE(batcher.IsCompleted());
    EXPECT_EQ(batcher.totalCount(), 0);
}

TEST_F(BatcherTest, ProgressCountsFinishedEntriesInFullAndWaitingOnesAsZero) {
    AssetBatcher batcher(2);
    EXPECT_FLOAT_EQ(batcher.GetProgress(), 1.0f);
    auto empty = batcher.Begin();  // no entries: waits one frame, progress 1 meanwhile
    EXPECT_FLOAT_EQ(batcher.GetProgress(), 1.0f);
    Frame();
    EXPECT_TRUE(empty->IsCompleted());

    loader->frames = 3;
    for (const char* n : {"a", "b", "c", "d"}) batcher.Request(n);
    batcher.Begin();
    EXPECT_FLOAT_EQ(batcher.GetProgress(), 0.0f);
    // Loads take 3 frames: a and b end in the third, c and d start in the fourth. Two of four
    // entries then count 1 and the other two 0, which gives 2 / 4 = 0.5.
    Frame(4);  // a and b finished, c and d in flight
    EXPECT_NEAR(batcher.GetProgress(), 0.5f, 1e-6);
}

TEST_F(BatcherTest, CancelledEntriesCallNoListenersAndStopTheirLoads) {
    AssetBatcher batcher(1);
    loader->frames = 3;
    auto a = batcher.Request("a");
    auto b = batcher.Request("b");
    int calls = 0;
    for (auto& h : {a, b}) h->Listen(Delegate<void(YieldHandle*)>([&](YieldHandle*) { ++calls; }));
    auto batch = batcher.Begin();
    EXPECT_TRUE(batcher.Cancel("a"));  // in flight: its load handle is interrupted too
    EXPECT_TRUE(batcher.Cancel("b"));  // waiting: reads as completed from now on
    // A second cancel finds no live entry and answers false.
    EXPECT_FALSE(batcher.Cancel("b"));
    EXPECT_TRUE(a->IsCompleted());
    EXPECT_TRUE(b->IsCompleted());
    Frame(6);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(batch->IsCompleted());
    EXPECT_EQ(loader->loadingCount(), 0u);  // the interrupted load gave its slot back
    auto again = AssetManager::LoadAsync("a");
    // The load starts inside LoadAsync and pauses 3 times, so 4 frames are enough.
    Frame(4);
    EXPECT_EQ(again->Asset(), loader->assets["a"].get());
}

TEST_F(BatcherTest, ResetInterruptsTheBatchAndAnEntryWithoutLoaderFailsCleanly) {
    AssetBatcher batcher;
    auto a = batcher.Request("a");
    auto batch = batcher.Begin();
    batcher.Reset();
    EXPECT_TRUE(batch->IsCompleted());
    EXPECT_TRUE(a->IsCompleted());
    EXPECT_TRUE(batcher.IsCompleted());

    AssetManager::SetLoader(nullptr);
    auto orphan = batcher.Request("b");
    // Without a loader the entry ends inside Begin with a null asset, yet the batch itself still
    // takes a frame to complete.
    auto second = batcher.Begin();
    EXPECT_TRUE(orphan->IsCompleted());
    EXPECT_EQ(orphan->Asset(), nullptr);
    Frame();
    EXPECT_TRUE(second->IsCompleted());
    EXPECT_EQ(CountLogs("no asset loader"), 1);
}

}  // namespace
}  // namespace assettest
