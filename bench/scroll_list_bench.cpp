// A chat list of 5,000 items of three templates and sizes, fed by a script table, scrolled 600
// frames up and down its length: time, nodes alive and allocations of one frame (the frame loop
// with the scroll rect, the list's window and the canvas pass). The naive way keeps one node per
// item in the content and lets the canvas lay out and cull all of them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/SceneManager.h"
#include "engine/script/LuaFileUtils.h"
#include "engine/script/LuaRef.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "ui/controls/ScrollRectEx.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

// Builds a World for one of the two ways, warms it up, then measures one more pass frame by frame.
// Both ways share the same canvas, view, content and templates and differ only in what puts item
// nodes under the content. Each step goes through World::Frame, which places the content, advances
// a manual clock and runs the player. The clock, the Lua state and the script file reader are
// reached through static accessors, so a World sets them up and its destructor lets go of them
// before the next one is built.
constexpr int kItems = 5000;
constexpr int kFrames = 600;
constexpr float kStep = 37;  // content units a frame: a fast fling's pace

// Item i uses entry i % 3 of both arrays. The script in World repeats the same names and sizes in
// the same order, so a change here must be made there too, or the two ways would show different
// lists.
const float kSizes[] = {40, 80, 120};
const char* const kNames[] = {"Small", "Medium", "Large"};

// The RectTransform is added before the parent is set, and later code casts a node's transform()
// to RectTransform on the strength of it. A null parent leaves the node a root.
engine::GameObject* Node(const char* name, engine::GameObject* parent, engine::Vector2 size) {
    engine::GameObject* go = engine::GameObject::Create(name);
    auto* rt = go->AddComponent<engine::RectTransform>();
    if (parent) go->transform()->SetParent(parent->transform(), false);
    rt->set_sizeDelta(size);
    return go;
}

// Item i's start along the list (the naive way places its nodes there itself).
float StartOf(int i) {
    float sum = 0;
    for (int k = 0; k < i; ++k) sum += kSizes[k % 3];
    return sum;
}

struct World {
    // Declared first, so it is built before the constructor's body creates any scene or node, and
    // destroyed after the other members.
    benchsupport::BenchRuntime runtime;
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<engine::Player> player;
    engine::GameObject* view = nullptr;
    engine::RectTransform* content = nullptr;
    // Stays null in the naive way.
    ui::ScrollRectEx* list = nullptr;
    // position is the distance scrolled from the top, and direction is +1 or -1.
    float total = 0, position = 0, direction = 1;

    explicit World(bool virtualised) {
        engine::Time::SetClock(clock);
        engine::SceneManager::CreateScene("Bench");
        engine::Application::SetPlaying(true);
        engine::Screen::SetResolution(1280, 720);
        player = std::make_unique<engine::Player>();
        engine::GameObject* canvas = Node("UIRoot", nullptr, {1280, 720});
        canvas->AddComponent<engine::Canvas>();
        view = Node("Chat", canvas, {400, 600});
        view->AddComponent<engine::RectMask2D>();
        engine::GameObject* c = Node("Content", view, {400, 0});
        content = static_cast<engine::RectTransform*>(c->transform());
        // Anchors and pivot at the top centre make offsets count from the top edge: a positive y
        // on the content scrolls down the list, and an item lies at minus its start, such as -40
        // for item 1.
        content->set_anchorMin({0.5f, 1});
        content->set_anchorMax({0.5f, 1});
        content->set_pivot({0.5f, 1});
        auto* scroll = view->AddComponent<engine::ScrollRect>();
        scroll->content = engine::Ref<engine::RectTransform>(content);
        // Without inertia, no leftover velocity adds to the position that Frame sets.
        scroll->inertia = false;
        engine::GameObject* templates[3];
        for (int t = 0; t < 3; ++t) {
            templates[t] = Node(kNames[t], canvas, {400, kSizes[t]});
            templates[t]->AddComponent<engine::Image>();
            auto* rt = static_cast<engine::RectTransform*>(templates[t]->transform());
            rt->set_anchorMin({0.5f, 1});
            rt->set_anchorMax({0.5f, 1});
            rt->set_pivot({0.5f, 1});
        }
        total = StartOf(kItems);
        if (virtualised) {
            MakeLua();
            list = view->AddComponent<ui::ScrollRectEx>();
            list->layoutType = ui::ScrollRectEx::ListViewLayoutType::Vertical;
            list->listContainer = engine::Ref<engine::RectTransform>(content);
            app::QVLuaState& S = *app::Lua::lua();
            // The templates become globals before the script runs, because it reads them while
            // building its prefabs table.
            S.Push(engine::Variant(templates[0]));
            lua_setglobal(S.L(), "small");
            S.Push(engine::Variant(templates[1]));
            lua_setglobal(S.L(), "medium");
            S.Push(engine::Variant(templates[2]));
            lua_setglobal(S.L(), "large");
            // Lua tables count from 1, hence i % 3 + 1: i = 4 gives sizes[2] = 80, the same as
            // kSizes[1].
            app::Lua::Execute(R"(
                local names = {"Small", "Medium", "Large"}
                local sizes = {40, 80, 120}
                entered = 0
                chat = {
                    GetItemPrefabName = function(go, i) return names[i % 3 + 1] end,
                    GetItemSize = function(go, i) return sizes[i % 3 + 1] end,
                    OnItemEnter = function(go, i) entered = entered + 1 end,
                    OnItemLeave = function(go, i) end,
                }
                prefabs = {{name = "Small", gameobject = small}, {name = "Medium", gameobject = medium},
                           {name = "Large", gameobject = large}})");
            list->SetInitData(S.GetTable("chat"), S.GetTable("prefabs"));
            list->FillContent(kItems, true);
        } else {
            // The content gets its full height here, since no list component is there to manage
            // it.
            content->set_sizeDelta({400, total});
            for (int i = 0; i < kItems; ++i) {
                engine::GameObject* copy = engine::Instantiate(templates[i % 3], content);
                static_cast<engine::RectTransform*>(copy->transform())->set_anchoredPosition({0, -StartOf(i)});
            }
            // Switched off only after the copying, so the copies are taken from active templates.
            for (auto* t : templates) t->SetActive(false);
        }
        Frame();
    }
    // The player goes first, while the Lua state and the clock it ran with are still there. The
    // Lua check covers the naive way, which never calls MakeLua.
    ~World() {
        player.reset();
        if (app::Lua::lua()) app::Lua::Shutdown();
        engine::LuaFileUtils::Instance() = engine::LuaFileUtils();
        engine::Time::UseManualClock();
    }
    // The reader finds no file, so the only scripts supplied here are strings passed to Execute.
    // The text from Bind can run only once Initialize has been called.
    static void MakeLua() {
        engine::LuaFileUtils::Instance().SetReader(
            [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
        app::Lua::Prepare();
        std::string text = app::LuaBinder::Bind();
        app::Lua::Initialize();
        app::Lua::Execute(text);
    }
    // One frame: the content moved a step along the list, bouncing at its ends.
    void Frame() {
        position += direction * kStep;
        // 600 is the view's height, so the furthest position is 399,960 - 600 = 399,360.
        float most = total - 600;
        // A step past an end turns round and stops at that end: from 20 going back, 20 - 37 = -17
        // becomes 0, and the next frame moves to 37.
        if (position > most || position < 0) {
            direction = -direction;
            position = std::clamp(position, 0.0f, most);
        }
        content->set_anchoredPosition({0, position});
        clock->Advance(1.0 / 30);
        player->RunFrame();
    }
    void Frames(int n) {
        position = 0;
        direction = 1;
        for (int f = 0; f < n; ++f) Frame();
    }
    // Counts direct children of the content plus those parked in the pool, which may not exist.
    // The templates hang under the canvas and are left out.
    int NodesAlive() const {
        int n = content->childCount();
        if (engine::GameObject* pool = ui::ScrollRectEx::globalPool()) n += pool->transform()->childCount();
        return n;
    }
};

void Run(benchmark::State& state, bool virtualised) {
    World w(virtualised);
    if (virtualised && (w.list->itemCount() != kItems || w.content->childCount() == 0)) {
        state.SkipWithError("the list did not fill");
        return;
    }
    // Two passes over the same frames (the second, like the measured one, from a jump back to the
    // start) fill each template's pool with as many nodes as its windows need, and the lists of
    // parked and shown nodes with room for them: not counted.
    w.Frames(kFrames);
    w.Frames(kFrames);
    size_t allocs = 0, counted = 0;
    double seconds = 0;
    for (auto _ : state) {
        w.position = 0;
        w.direction = 1;
        for (int f = 0; f < kFrames; ++f) {  // the same frames again
            // The counter is read outside the timed span, and the difference covers one frame
            // only.
            const size_t before = gAllocs.load();
            auto t0 = std::chrono::steady_clock::now();
            w.Frame();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            allocs += gAllocs.load() - before;
            ++counted;
        }
    }
    // Dividing by kFrames is right only for a single iteration, which the registrations below fix;
    // counted would follow any number.
    state.counters["us_per_frame"] = seconds * 1e6 / kFrames;
    state.counters["nodes_alive"] = double(w.NodesAlive());
    state.counters["allocs_per_frame"] = counted ? double(allocs) / double(counted) : 0;
    // Only the virtualised list is held to zero allocations; the naive way just reports its count.
    if (virtualised && allocs) {
        std::fprintf(stderr, "scroll_list_bench: the list's steady state allocated %zu times in %zu frames\n", allocs,
                     counted);
        state.SkipWithError("the steady state allocates");
    }
}

void BM_ScrollRectEx(benchmark::State& state) { Run(state, true); }
void BM_NodePerItem(benchmark::State& state) { Run(state, false); }

// One iteration is a whole pass of 600 frames, so the reported time is for the pass, with World's
// set-up and the warm-up outside it.
BENCHMARK(BM_ScrollRectEx)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NodePerItem)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

VANTOR_BENCHMARK_MAIN();
