// Scrolling a list of 10,000 items for 600 frames, a few pixels a frame, through the whole frame
// (the list's scroll step, the canvas pass): the recycling list view against the naive list with
// one node per item under a scroll rect. Frame time, nodes made, allocations per frame (the list's
// steady frames allocate nothing) and how often the list re-lays its cells (only when the first
// line shown changes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"
#include "ui/widgets/UIListView.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// Scrolls the same 10,000 items at the same speed through a recycling list and through a scroll
// rect holding one node per item. Each benchmark builds a Screenful, hangs its list under that
// canvas and runs one unmeasured frame; then every iteration moves the content and calls
// Screenful::Frame. That method times the player's frame alone and hands the time to the library,
// which is why both registrations ask for manual time. The recycling run also checks itself, and
// reports an error if it did not scroll, re-laid its cells at the wrong moments or allocated.
constexpr int kItems = 10000;
constexpr int kFrames = 600;
// Frames 0 to 4 are timed but left out of the allocation count, so a run of 600 averages its
// allocations over 595.
constexpr int kWarmFrames = 5;
constexpr float kStep = 44;  // a line: 40 high and 4 apart
constexpr float kPerFrame = 7;  // pixels the content moves each frame

// The cast is unchecked: it holds only for nodes whose transform is a RectTransform, such as those
// made by Node.
RectTransform* RT(GameObject* g) { return static_cast<RectTransform*>(g->transform()); }

GameObject* Node(const char* name, GameObject* parent, Vector2 size) {
    GameObject* go = GameObject::Create(name);
    // Must come before the size is set, because RT casts whatever transform the node has by then.
    go->AddComponent<RectTransform>();
    if (parent) go->transform()->SetParent(parent->transform(), false);
    RT(go)->set_sizeDelta(size);
    return go;
}

struct Screenful {
    // Members are built in this order, so the manual clock is requested before the player is made.
    std::shared_ptr<ManualClock> clock = Time::UseManualClock();
    std::unique_ptr<Player> player = std::make_unique<Player>();
    GameObject* canvas = nullptr;
    Screenful() {
        Application::SetPlaying(true);
        Screen::SetResolution(1280, 720);
        canvas = Node("Canvas", nullptr, {0, 0});
        canvas->AddComponent<Canvas>();
    }
    ~Screenful() {
        // Destroyed by hand so that the player goes before the scene's objects; left to member
        // destruction it would outlive them.
        player.reset();
        SceneManager::UnloadAll();
        Time::UseManualClock();
    }
    // One frame, timed; allocations counted after the warm frames.
    void Frame(benchmark::State& state, int frame, size_t& allocs) {
        // A fixed step whatever the frame really cost. It lies outside the timed span, as do both
        // reads of the allocation counter.
        clock->Advance(1.0 / 30);
        const size_t before = bench::gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        player->RunFrame();
        auto t1 = std::chrono::steady_clock::now();
        if (frame >= kWarmFrames) allocs += bench::gAllocs.load() - before;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
};

void BM_RecyclingListView(benchmark::State& state) {
    Screenful s;
    GameObject* node = Node("List", s.canvas, {200, 440});
    // Inactive while the template, sizes and callbacks are set, so that activation below finds the
    // list fully configured.
    node->SetActive(false);
    GameObject* templ = Node("Cell", node, {200, 40});
    templ->AddComponent<Image>();
    auto* list = node->AddComponent<ui::UIListView>();
    list->itemTemplate = Ref<GameObject>(templ);
    list->arrangement = ui::UIListView::Arrangement::Vertical;
    list->rowCount = 1;
    list->colCount = 10;
    list->itemSize = {200, 40};
    list->itemSpacing = {0, 4};
    list->movementType = MovementType::Unrestricted;
    list->ItemInitializeEvent = [](ui::UIListView* l, ui::UIListViewItem* c, int i) { c->Initialize(l, i); };
    int lays = 0;
    list->flipEvent = [&lays](int, int) { ++lays; };
    node->SetActive(true);
    list->Refresh(0, kItems);
    const int nodes = list->cellsMade();
    s.player->RunFrame();
    // Forgets the calls made while the list was first filled, so that lays and lineChanges count
    // from the same point.
    lays = 0;
    size_t allocs = 0;
    int frame = 0, lineChanges = 0, lastLine = list->beginIndex();
    for (auto _ : state) {
        RectTransform* content = list->containerRect();
        // Computed from the frame number rather than accumulated: frame 0 puts the content at 7,
        // frame 599 at 4200.
        content->set_anchoredPosition(Vector2(0, float(frame + 1) * kPerFrame));
        s.Frame(state, frame, allocs);
        // A frame moves 7 pixels against a line of 44, so it crosses one line boundary at most and
        // counting changes counts lines.
        if (list->beginIndex() != lastLine) ++lineChanges;
        lastLine = list->beginIndex();
        ++frame;
    }
    // After 600 frames this is (4200 + 4) / 44 = 95.5, cut to 95; the check accepts 94 or 95 as
    // the first line.
    const int wantLine = int((float(frame) * kPerFrame + 4) / kStep);
    if (list->beginIndex() < wantLine - 1 || list->beginIndex() > wantLine)
        state.SkipWithError("the list did not scroll");
    if (lays != lineChanges) state.SkipWithError("cells were re-laid without a line change");
    if (allocs) state.SkipWithError("a steady frame allocated");
    state.counters["nodes"] = double(nodes);
    state.counters["allocs/frame"] = double(allocs) / double(std::max(1, frame - kWarmFrames));
    state.counters["lays"] = double(lays);
    state.counters["lines"] = double(lineChanges);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecyclingListView)->Iterations(kFrames)->UseManualTime();

// The naive way: one node per item in a clipped scroll view, all of them moved every frame.
void BM_NodePerItemList(benchmark::State& state) {
    Screenful s;
    GameObject* view = Node("View", s.canvas, {200, 440});
    view->AddComponent<RectMask2D>();
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->movementType = MovementType::Unrestricted;
    GameObject* content = Node("Content", view, {0, kItems * kStep});
    // Pinned to the view's top edge and stretched across its width, so the size delta of 0 given
    // above means as wide as the view.
    RT(content)->set_anchorMin({0, 1});
    RT(content)->set_anchorMax({1, 1});
    RT(content)->set_pivot({0.5f, 1});
    scroll->content = Ref<RectTransform>(RT(content));
    for (int i = 0; i < kItems; ++i) {
        GameObject* cell = Node("Item", content, {200, 40});
        RT(cell)->set_anchorMin({0.5f, 1});
        RT(cell)->set_anchorMax({0.5f, 1});
        // A gap of 4 plus half the height of 40, then 44 per item: item 0 sits at -24 and item 1
        // at -68.
        RT(cell)->set_anchoredPosition({0, -4 - 20 - float(i) * kStep});
        cell->AddComponent<Image>();
    }
    s.player->RunFrame();
    size_t allocs = 0;
    int frame = 0;
    for (auto _ : state) {
        RT(content)->set_anchoredPosition(Vector2(0, float(frame + 1) * kPerFrame));
        s.Frame(state, frame, allocs);
        ++frame;
    }
    state.counters["nodes"] = double(kItems);
    state.counters["allocs/frame"] = double(allocs) / double(std::max(1, frame - kWarmFrames));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodePerItemList)->Iterations(kFrames)->UseManualTime();

}  // namespace

VANTOR_BENCHMARK_MAIN();
