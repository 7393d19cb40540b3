// The canvas pass on a panel of 500 graphics (images and texts in rows under a mask): a frame in
// which nothing changed, against the naive way of rebuilding every graphic's mesh every frame.
// And one frame of pointer processing over that panel with a drag of its scroll view under way:
// the event system's raycast and events against testing every graphic's rect by hand. Time and
// allocations per frame; a steady frame allocates nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

constexpr int kGraphics = 500;

struct Panel {
    std::vector<Graphic*> graphics;
    GameObject* view = nullptr;
    Panel() {
        Screen::SetResolution(1280, 720);
        GameObject* canvas = Node("Canvas", nullptr, {0, 0});
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>()->uiScaleMode = ScaleMode::ScaleWithScreenSize;
        view = Node("View", canvas, {1000, 600});
        view->AddComponent<RectMask2D>();
        for (int i = 0; i < kGraphics; ++i) {
            GameObject* cell = Node("Cell", view, {90, 20});
            static_cast<RectTransform*>(cell->transform())
                ->set_anchoredPosition({float(i % 10) * 100 - 450, float(i / 10) * 24 - 580});
            if (i % 5 == 0) {
                auto* t = cell->AddComponent<Text>();
                t->set_text("Item " + std::to_string(i));
                graphics.push_back(t);
            } else {
                graphics.push_back(cell->AddComponent<Image>());
            }
        }
        CanvasUpdate::RunPass();  // warm: meshes built, lists at their sizes
    }
    ~Panel() { SceneManager::UnloadAll(); }
    static GameObject* Node(const char* name, GameObject* parent, Vector2 size) {
        GameObject* go = GameObject::Create(name);
        go->AddComponent<RectTransform>();
        if (parent) go->transform()->SetParent(parent->transform(), false);
        static_cast<RectTransform*>(go->transform())->set_sizeDelta(size);
        return go;
    }
};

void BM_CanvasPass_NothingDirty(benchmark::State& state) {
    Panel p;
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) CanvasUpdate::RunPass();
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_CanvasPass_NothingDirty);

// The naive way: every graphic rebuilt every frame.
void BM_CanvasPass_FullRebuild(benchmark::State& state) {
    Panel p;
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        for (Graphic* g : p.graphics) g->SetAllDirty();
        CanvasUpdate::RunPass();
    }
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_CanvasPass_FullRebuild);

// The panel with a raycaster, an event system and a scroll view over its cells, a finger down on
// it and dragging: each frame the finger moves a pixel up or down.
struct DragPanel : Panel {
    EventSystem* system = nullptr;
    PointerInputModule* module = nullptr;
    ScrollRect* scroll = nullptr;
    int frame = 0;
    DragPanel() {
        view->transform()->parent()->gameObject()->AddComponent<GraphicRaycaster>();
        view->AddComponent<Image>();  // the view's background takes the press wherever it lands
        scroll = view->AddComponent<ScrollRect>();
        scroll->movementType = MovementType::Unrestricted;
        scroll->horizontal = false;
        // The cells move with the drag: they hang under a content node of the view's size.
        GameObject* content = Node("Content", view, {1000, 600});
        std::vector<Transform*> cells(view->transform()->children().begin(), view->transform()->children().end());
        for (Transform* c : cells)
            if (c != content->transform()) c->SetParent(content->transform(), false);
        scroll->content = Ref<RectTransform>(static_cast<RectTransform*>(content->transform()));
        GameObject* es = GameObject::Create("EventSystem");
        system = es->AddComponent<EventSystem>();
        module = es->AddComponent<PointerInputModule>();
        CanvasUpdate::RunPass();
        Step(TouchPhase::Began, 300);
        for (int i = 1; i <= 20; ++i) Step(TouchPhase::Moved, 300 + 5.0f * float(i));  // past the threshold
    }
    void Inject(TouchPhase phase, float y) {
        Input::InjectFrame(0, {InputEvent::TouchAt(0, phase, {640, y})});
        Input::ApplyFrame();
    }
    void Step(TouchPhase phase, float y) {
        Inject(phase, y);
        module->Process();
    }
    float NextY() { return 400 + float(++frame % 2); }
};

void BM_PointerFrame_DragOverPanel(benchmark::State& state) {
    DragPanel p;
    size_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();  // queuing the injected touch is the test's, not the frame's
        p.Inject(TouchPhase::Moved, p.NextY());
        state.ResumeTiming();
        size_t before = bench::gAllocs.load();
        p.module->Process();
        allocs += bench::gAllocs.load() - before;
    }
    if (!p.module->GetPointerData(0) || !p.module->GetPointerData(0)->dragging)
        state.SkipWithError("no drag under way");
    state.counters["allocs/frame"] = double(allocs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_PointerFrame_DragOverPanel);

// The naive way: every graphic's rect tested by hand against the finger, the hits sorted by their
// place in the panel, the topmost taken, and the content moved by the finger's step as the drag
// moves it (so both lay the moved cells out again).
void BM_PointerFrame_NaiveRectTests(benchmark::State& state) {
    DragPanel p;
    std::vector<std::pair<int, Graphic*>> hits;
    size_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.Inject(TouchPhase::Moved, p.NextY());
        state.ResumeTiming();
        size_t before = bench::gAllocs.load();
        Vector2 at = Input::GetTouch(0).position;
        hits.clear();
        for (size_t i = 0; i < p.graphics.size(); ++i) {
            Graphic* g = p.graphics[i];
            if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
            auto c = g->rectTransform()->GetWorldCorners();
            if (at.x >= c[0].x && at.x < c[2].x && at.y >= c[0].y && at.y < c[2].y) hits.emplace_back(int(i), g);
        }
        std::sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(hits.empty() ? nullptr : hits.front().second);
        RectTransform* content = p.scroll->content.get();
        content->set_anchoredPosition(content->anchoredPosition() + Vector2(0, p.frame % 2 ? 1.0f : -1.0f));
        allocs += bench::gAllocs.load() - before;
    }
    state.counters["allocs/frame"] = double(allocs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_PointerFrame_NaiveRectTests);

}  // namespace

VANTOR_BENCHMARK_MAIN();
