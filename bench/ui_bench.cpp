// The canvas pass on a panel of 500 graphics (images and texts in rows under a mask): a frame in
// which nothing changed, against the naive way of rebuilding every graphic's mesh every frame.
// Time and allocations per frame; a steady frame allocates nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

constexpr int kGraphics = 500;

struct Panel {
    std::vector<Graphic*> graphics;
    Panel() {
        Screen::SetResolution(1280, 720);
        GameObject* canvas = Node("Canvas", nullptr, {0, 0});
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>()->uiScaleMode = ScaleMode::ScaleWithScreenSize;
        GameObject* view = Node("View", canvas, {1000, 600});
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

}  // namespace

VANTOR_BENCHMARK_MAIN();
