// Weapon attach points: one frame's step of 100 objects, each playing a 2 s looping clip whose
// file moves all six weapon roots (from the right hand to the object's node at frame 30 and back
// at the loop), with its allocations; the bound places the same 600 nodes from frames worked out
// beforehand. And the reading of a 300-frame file of six points, beside pugixml's load of the same
// text alone (the DOM the reader walks).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "avatar/animation/AttachPointAnimation.h"
#include "avatar/animation/SimpleAnimation.h"
#include "avatar/pendant/PendantComponent.h"
#include "avatar/pendant/PendantController.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "world/BaseObject.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kObjects = 100;
constexpr int kRoots = 6;
constexpr const char* kClipPath = "Anims/attack.anim";
constexpr const char* kFilePath = "Anims/attack.xml";

// Six points over `frames` frames: the first half on the right hand, the rest on the object's node,
// each frame a different placement.
std::string AttachFile(int frames) {
    std::string s = "<?xml version=\"1.0\"?>\n<root frames=\"" + std::to_string(frames) + "\">\n";
    const int half = frames / 2;
    for (int p = 1; p <= kRoots; ++p) {
        s += "<p name=\"weapon_root_0" + std::to_string(p) + "\"><links><l id=\"" + std::to_string(half - 1) +
             "\" val=\"Bip001 R Hand\"/><l id=\"4294967295\" val=\"\"/></links><frames>\n";
        for (int f = 0; f < frames; ++f) {
            const float a = 0.01f * float(f * p);
            s += "<f p=\"" + std::to_string(0.1f * float(p)) + " " + std::to_string(0.02f * float(f)) + " " +
                 std::to_string(std::sin(a)) + "\" r=\"" + std::to_string(std::cos(a / 2)) + " 0 " +
                 std::to_string(std::sin(a / 2)) + " 0\" s=\"1 1 1\"/>\n";
        }
        s += "</frames></p>\n";
    }
    return s + "</root>\n";
}

// Serves the one attach-point file as a text asset.
class OneFile : public assets::AssetLoader {
public:
    engine::TextAsset* text;
    explicit OneFile(const std::string& body) {
        text = new engine::TextAsset(kFilePath, std::vector<uint8_t>(body.begin(), body.end()));
    }
    bool IsExist(const std::string& name, const engine::TypeInfo*) override { return name == kFilePath; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo*) override {
        return name == kFilePath ? text : nullptr;
    }
    engine::Routine LoadAsyncImpl(assets::AssetHandle::Ptr context) override {
        co_await engine::Next();
        context->Complete({engine::Variant(static_cast<engine::Object*>(LoadImpl(context->Name(), nullptr)))});
    }
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    engine::Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

// A fresh client runtime with 100 objects: a right hand in each model, the pendant component, the
// animation component playing the looping clip and the attach-point player on its file.
struct World {
    benchsupport::BenchRuntime runtime;
    std::shared_ptr<OneFile> loader = std::make_shared<OneFile>(AttachFile(60));
    std::unique_ptr<engine::AnimationClip> clip = std::make_unique<engine::AnimationClip>();
    std::vector<GameWorld::BaseObject*> objects;
    std::vector<avatar::SimpleAnimation*> anims;
    std::vector<std::unique_ptr<avatar::AttachPointAnimation>> players;
    bool ready = true;

    World() {
        engine::SceneManager::CreateScene("Bench");
        engine::Application::SetPlaying(true);
        assets::AssetManager::SetLoader(loader);
        avatar::PendantController::InitStatic();
        clip->set_name("attack");
        clip->length = 2;
        clip->wrapMode = engine::WrapMode::Loop;
        clip->SetCurve("Bip001 R Hand", "", "localPosition.x", engine::AnimationCurve::Linear(0, 0, 2, 1));
        for (int i = 0; i < kObjects; ++i) {
            GameWorld::BaseObject* o = GameWorld::BaseObject::New();
            o->Initialize(i + 1, 0, "npc", "obj", nullptr, nullptr);
            engine::GameObject::Create("Bip001 R Hand")->transform()->SetParent(o->GetTransform(), false);
            o->Graph()->AddComponent<engine::SkinnedMeshRenderer>()->SetVisibleFromCull(true);
            o->SetActive(true);
            o->AttachComponent(GameWorld::BaseComponent::Create<avatar::PendantComponent>(o));
            auto* a = GameWorld::BaseComponent::Create<avatar::SimpleAnimation>(o, 1.0f);
            auto info = std::make_shared<avatar::AnimInfo>();
            info->go = engine::Ref<engine::AnimationClip>(clip.get());
            info->name = clip->name();
            info->path = kClipPath;
            a->AddAnimationClipInfo(avatar::SimpleAnimation::MakeAnimationCode(1, 0), info);
            o->AttachComponent(a);
            a->SetCullingType(0);
            a->SetReady(1);
            a->OnSkinChanged();
            a->Play(0, 1, true, true, 0, nullptr);
            auto p = std::make_unique<avatar::AttachPointAnimation>(o);
            ready = ready && a->IsReady() && a->CurAnimState() && p->PlayFile(kClipPath);
            objects.push_back(o);
            anims.push_back(a);
            players.push_back(std::move(p));
        }
        ready = ready && avatar::AttachPointAnimation::ParseCount() == 1;
    }
    ~World() {
        players.clear();
        for (GameWorld::BaseObject* o : objects) o->Destroy();
    }
    // Every clip at `t`, as the engine's step leaves it.
    void SetTime(float t) {
        for (avatar::SimpleAnimation* a : anims) a->CurAnimState()->time = t;
    }
};

void BM_AttachPointStep(benchmark::State& state) {
    World w;
    if (!w.ready) {
        state.SkipWithError("the objects do not play the clip with its attach points");
        return;
    }
    // A second through the clip, past the switch to the object's node.
    float t = 0;
    for (int i = 0; i < 40; ++i) {
        t += 1.0f / 29;
        w.SetTime(t);
        for (auto& p : w.players) p->Update();
    }
    engine::Transform* hand = w.objects[0]->GetTransform()->Find("Bip001 R Hand");
    if (w.players[0]->Node(0)->parent() != w.objects[0]->GetTransform()) {
        state.SkipWithError("the roots did not move to the object's node at frame 30");
        return;
    }
    size_t allocs = 0, frames = 0;
    for (auto _ : state) {
        // Slightly off the 30 a second of the file: every frame blends two.
        t += 1.0f / 29;
        if (t > 4) t -= 4;  // the loop's time, kept small enough to stay exact
        w.SetTime(t);
        const size_t before = gAllocs.load();
        for (auto& p : w.players) p->Update();
        allocs += gAllocs.load() - before;
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    if (allocs) state.SkipWithError("the step allocated");
    // Frame 30 exactly, then back on the hand after the loop: the step ran to the end.
    w.SetTime(1.0f);
    for (auto& p : w.players) p->Update();
    const engine::Vector3 want = w.players[0]->Current()->apoints[3]->frames[30].pos;
    const engine::Vector3 got = w.players[kObjects - 1]->Node(3)->localPosition();
    if (std::abs(got.y - want.y) > 1e-5f || std::abs(got.z - want.z) > 1e-5f)
        state.SkipWithError("the roots stopped following the clip");
    w.SetTime(0.1f);
    for (auto& p : w.players) p->Update();
    if (w.players[0]->Node(0)->parent() != hand) state.SkipWithError("the roots did not go back to the hand");
    state.SetItemsProcessed(int64_t(frames) * kObjects * kRoots);
}

// The bound: the same nodes, under their parents already, set from one precomputed placement per
// frame and root, with nothing looked up, blended or switched.
void BM_PlaceFromPrecomputed(benchmark::State& state) {
    World w;
    if (!w.ready) {
        state.SkipWithError("the objects do not play the clip with its attach points");
        return;
    }
    std::vector<engine::Transform*> nodes;
    for (auto& p : w.players)
        for (int r = 0; r < kRoots; ++r) nodes.push_back(p->Node(r));
    const avatar::AttachPoints* file = w.players[0]->Current();
    const int nframes = file->nframes;
    std::vector<avatar::AttachPointFrame> placed;  // [frame][root]
    for (int f = 0; f < nframes; ++f)
        for (int r = 0; r < kRoots; ++r) placed.push_back(file->apoints[size_t(r)]->frames[size_t(f)]);
    size_t allocs = 0, frames = 0;
    int f = 0;
    for (auto _ : state) {
        const avatar::AttachPointFrame* row = &placed[size_t(f * kRoots)];
        const size_t before = gAllocs.load();
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->set_localPosition(row[i % kRoots].pos);
            nodes[i]->set_localRotation(row[i % kRoots].rot);
        }
        allocs += gAllocs.load() - before;
        f = (f + 1) % nframes;
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * int64_t(nodes.size()));
}

const std::string& File300() {
    static const std::string text = AttachFile(300);
    return text;
}

void BM_ParseFile300(benchmark::State& state) {
    const std::string& text = File300();
    std::string error;
    auto file = avatar::AttachPoints::Parse(text, &error);
    if (!file || file->nframes != 300 || !file->apoints[kRoots - 1]) {
        state.SkipWithError(("the 300-frame file is refused: " + error).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(avatar::AttachPoints::Parse(text, &error));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// pugixml's load of the same text with the reader's options, the tree not walked.
void BM_PugixmlLoad300(benchmark::State& state) {
    const std::string& text = File300();
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_minimal);
        if (!r) {
            state.SkipWithError("pugixml refused the text");
            return;
        }
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_AttachPointStep);
BENCHMARK(BM_PlaceFromPrecomputed);
BENCHMARK(BM_ParseFile300);
BENCHMARK(BM_PugixmlLoad300);
VANTOR_BENCHMARK_MAIN();
