// The emoji manager's frame step with 50 chat texts of 5 emoji each (four animated, one still) in
// one atlas, fed by real rich texts through the canvas pass: 10,000 steps, each moving every
// animated emoji one frame on. Against the naive way of building a fresh mesh (new lists) for the
// atlas at every step. Time and allocations per step; the pooled step allocates nothing and its
// pool does not grow, or the run fails.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SpriteAsset.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"
#include "ui/widgets/Emoji.h"
#include "ui/widgets/RichText.h"

using namespace vantor;
using namespace vantor::engine;
using ui::EmojiManager;
using ui::EmojiPool;
using ui::RichTextComponent;

namespace {

constexpr int kTexts = 50, kEmoji = 5, kSteps = 10000;

std::string AtlasText() {
    std::string frames = R"({"id": 0, "tag": "still", "rect": [0, 0, 10, 10]})";
    for (int i = 0; i < 5; ++i)
        frames += R"(, {"id": )" + std::to_string(1 + i) + R"(, "tag": "anim", "rect": [)" + std::to_string(10 * i) +
                  R"(, 10, 10, 10]})";
    return R"({"format": "vantor-emojiatlas", "version": 1, "id": 1, "texture": {"name": "Faces", "size": [100, 100]},
               "frames": [)" +
           frames + "]}";
}

GameObject* Node(const char* name, GameObject* parent, Vector2 size) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<RectTransform>();
    if (parent) go->transform()->SetParent(parent->transform(), false);
    static_cast<RectTransform*>(go->transform())->set_sizeDelta(size);
    return go;
}

struct Chat {
    std::unique_ptr<SpriteAsset> atlas = SpriteAsset::Parse(AtlasText(), "Faces.emojiatlas");
    EmojiManager* manager = nullptr;
    ui::SpriteGraphic* graphic = nullptr;
    std::vector<RichTextComponent*> texts;
    Chat() {
        Screen::SetResolution(1280, 720);
        GameObject* canvas = Node("Canvas", nullptr, {0, 0});
        canvas->AddComponent<Canvas>();
        graphic = Node("Emoji", canvas, {1280, 720})->AddComponent<ui::SpriteGraphic>();
        graphic->set_asset(atlas.get());
        manager = GameObject::Create("EmojiManager")->AddComponent<EmojiManager>();
        manager->spriteGraphics.emplace_back(graphic);
        manager->RegisterAtlases();
        std::string line = "chat line";
        for (int e = 0; e < kEmoji; ++e)
            line += std::string(" <type=1 color=#000000 param=1 tag=") + (e == 2 ? "still" : "anim") + " txt=x />";
        for (int i = 0; i < kTexts; ++i) {
            GameObject* go = Node("Line", canvas, {600, 40});
            static_cast<RectTransform*>(go->transform())->set_anchoredPosition({0, float(i) * 12 - 300});
            auto* t = go->AddComponent<RichTextComponent>();
            t->mEmojiManager = Ref<EmojiManager>(manager);
            t->SetText(line, nullptr);
            texts.push_back(t);
        }
        CanvasUpdate::RunPass();  // the texts build their meshes and hand their emoji over
        for (int i = 0; i < 10; ++i) manager->FrameStep(0.25f);  // warm: the pool at its size
    }
    ~Chat() { SceneManager::UnloadAll(); }
    bool Fed() const {
        return manager->TextCount(1) == kTexts && graphic->meshInfo() &&
               graphic->meshInfo()->_Vertices.size() == size_t(kTexts * kEmoji * 4);
    }
};

void BM_EmojiStep_Pooled(benchmark::State& state) {
    Chat c;
    if (!c.Fed()) {
        state.SkipWithError("the texts did not reach the atlas");
        return;
    }
    const int poolSize = EmojiPool::Meshes().CountAll();
    size_t allocs = 0;
    for (auto _ : state) {
        size_t before = bench::gAllocs.load();
        c.manager->FrameStep(0.25f);  // over one animation step: every animated emoji moves on
        allocs += bench::gAllocs.load() - before;
    }
    if (EmojiPool::Meshes().CountAll() != poolSize) state.SkipWithError("the mesh pool grew");
    if (allocs) state.SkipWithError("the steady step allocated");
    state.counters["allocs/step"] = double(allocs) / double(state.iterations());
    state.counters["pool"] = double(poolSize);
    state.SetItemsProcessed(state.iterations() * kTexts * kEmoji);
}
BENCHMARK(BM_EmojiStep_Pooled)->Iterations(kSteps);

// The naive way: every step a new mesh (new vertex and UV lists) for the atlas from every text's
// emoji, the previous one dropped.
void BM_EmojiStep_FreshMesh(benchmark::State& state) {
    Chat c;
    if (!c.Fed()) {
        state.SkipWithError("the texts did not reach the atlas");
        return;
    }
    std::unique_ptr<ui::MeshInfo> shown;
    std::vector<int> counters(size_t(kTexts * kEmoji), 0);
    size_t allocs = 0;
    for (auto _ : state) {
        size_t before = bench::gAllocs.load();
        auto mesh = std::make_unique<ui::MeshInfo>();
        size_t k = 0;
        for (RichTextComponent* t : c.texts)
            for (const auto& tag : t->listTagInfo) {
                int& f = counters[k++];
                mesh->_Vertices.insert(mesh->_Vertices.end(), tag->Pos.begin(), tag->Pos.end());
                const auto& uv = tag->UVs[size_t(f)];
                mesh->_UV.insert(mesh->_UV.end(), uv.begin(), uv.end());
                f = (f + 1) % int(tag->UVs.size());
            }
        shown = std::move(mesh);
        benchmark::DoNotOptimize(shown.get());
        allocs += bench::gAllocs.load() - before;
    }
    state.counters["allocs/step"] = double(allocs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kTexts * kEmoji);
}
BENCHMARK(BM_EmojiStep_FreshMesh)->Iterations(kSteps);

}  // namespace

VANTOR_BENCHMARK_MAIN();
