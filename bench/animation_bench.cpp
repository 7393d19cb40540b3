// 500 animated rigs, three clips on two layers: the engine's animation step (frame step 5) and the
// world objects' SimpleAnimation.Update per frame, with allocations per frame, against a naive
// sampler that binary-searches every curve's keys each frame and writes the same channels.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "avatar/animation/AnimationHandOns.h"
#include "avatar/animation/SimpleAnimation.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "world/BaseObject.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kObjects = 500;
constexpr int kBones = 12;
constexpr float kFrame = 1.0f / 30;
const char* const kBoneNames[kBones] = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "b10", "b11"};

// Position and rotation curves on every bone, keys a frame apart.
// `keys` a frame apart over keys / 30 seconds.
std::unique_ptr<engine::AnimationClip> MakeClip(const std::string& name, float phase, int keys) {
    auto c = std::make_unique<engine::AnimationClip>();
    c->set_name(name);
    c->length = float(keys - 1) / 30;
    c->wrapMode = engine::WrapMode::Loop;
    const char* props[] = {"localPosition.x", "localPosition.y", "localPosition.z", "localRotation.x",
                           "localRotation.y", "localRotation.z", "localRotation.w"};
    for (int b = 0; b < kBones; ++b)
        for (int p = 0; p < 7; ++p) {
            std::vector<engine::Keyframe> frames;
            for (int k = 0; k < keys; ++k) {
                float t = float(k) / 30;
                float v = p == 6 ? 1.0f : 0.1f * std::sin(6.28f * t + phase + float(b + p));
                frames.emplace_back(t, v, 0.0f, 0.0f);
            }
            std::string path = "root";
            for (int i = 0; i <= b % 4; ++i) path += std::string("/") + kBoneNames[(b / 4) * 4 + i];
            c->SetCurve(path.substr(5), "", props[p], engine::AnimationCurve(frames));
        }
    return c;
}

// Bones in three chains of four under the node.
engine::GameObject* MakeRig(engine::GameObject* node) {
    for (int chain = 0; chain < 3; ++chain) {
        engine::Transform* parent = node->transform();
        for (int i = 0; i < 4; ++i) {
            engine::GameObject* b = engine::GameObject::Create(kBoneNames[chain * 4 + i]);
            b->transform()->SetParent(parent, false);
            parent = b->transform();
        }
    }
    node->AddComponent<engine::SkinnedMeshRenderer>();
    return node;
}

struct Clips {
    explicit Clips(int keys)
        : walk(MakeClip("walk", 0, keys)), run(MakeClip("run", 1, keys)), wave(MakeClip("wave", 2, keys)) {}
    std::unique_ptr<engine::AnimationClip> walk, run, wave;
};

// Walk and run cross-fading on layer 0, wave blended at half weight on layer 1.
struct EngineScene {
    Clips clips;
    std::vector<engine::GameObject*> nodes;
    std::vector<engine::Animation*> anims;
    explicit EngineScene(int keys) : clips(keys) {
        for (int i = 0; i < kObjects; ++i) {
            engine::GameObject* n = MakeRig(engine::GameObject::Create("obj"));
            auto* a = n->AddComponent<engine::Animation>();
            a->AddClip(clips.walk.get(), "walk");
            a->AddClip(clips.run.get(), "run");
            a->AddClip(clips.wave.get(), "wave");
            a->GetState("wave")->layer = 1;
            a->Play("walk");
            a->CrossFade("run", 1e6f);  // stays mid-fade: both clips of layer 0 sample
            a->Blend("wave", 0.5f, 0);
            nodes.push_back(n);
            anims.push_back(a);
        }
        engine::Animation::StepAll(kFrame);  // binds every curve
    }
    ~EngineScene() {
        for (engine::GameObject* n : nodes) engine::DestroyImmediate(n);
    }
};

void BM_AnimationStep(benchmark::State& state) {
    EngineScene scene(int(state.range(0)));
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        engine::Animation::StepAll(kFrame);
        ++frames;
    }
    benchmark::DoNotOptimize(scene.nodes[0]->transform()->Find("b0")->localPosition());
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * kObjects);
}

// The baseline: each frame every state's every curve found by binary search (AnimationCurve's own
// Evaluate) and blended into its node by the same weights, without the component's bindings.
void BM_NaiveSampler(benchmark::State& state) {
    EngineScene scene(int(state.range(0)));
    engine::AnimationClip* clips[3] = {scene.clips.walk.get(), scene.clips.run.get(), scene.clips.wave.get()};
    // The bones found once, as the component binds them once.
    std::vector<std::array<engine::Transform*, kBones>> bones(scene.nodes.size());
    for (size_t o = 0; o < scene.nodes.size(); ++o)
        for (int b = 0; b < kBones; ++b)
            bones[o][size_t(b)] = scene.nodes[o]->transform()->Find(clips[0]->curves[size_t(b * 7)].path);
    const float weights[3] = {0.5f, 0.5f, 0.5f};
    float time = 0;
    const float length = clips[0]->length;
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        time += kFrame;
        for (size_t o = 0; o < scene.nodes.size(); ++o) {
            engine::Vector3 pos[kBones];
            float rot[kBones][4] = {};
            for (int c = 0; c < 3; ++c) {
                float t = std::fmod(time, length);
                const auto& curves = clips[c]->curves;
                for (size_t i = 0; i < curves.size(); ++i) {
                    float v = curves[i].curve.Evaluate(t) * weights[c];
                    int b = int(i / 7), p = int(i % 7);
                    if (p < 3) (p == 0 ? pos[b].x : p == 1 ? pos[b].y : pos[b].z) += v;
                    else rot[b][p - 3] += v;
                }
            }
            for (int b = 0; b < kBones; ++b) {
                engine::Transform* bone = bones[o][size_t(b)];
                if (!bone) continue;
                bone->set_localPosition(pos[b]);
                bone->set_localRotation(engine::Quaternion(rot[b][0], rot[b][1], rot[b][2], rot[b][3]).normalized());
            }
        }
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * kObjects);
}

// World objects: each frame every component's Update (completion checks, blend clean-up) and
// then the engine step, with the idle clip looping and a blend on top.
void BM_SimpleAnimationUpdate(benchmark::State& state) {
    Clips clips(int(state.range(0)));
    avatar::NullAnimationHandOns handOns;
    avatar::SimpleAnimation::InstallHandOns(&handOns);
    std::vector<GameWorld::BaseObject*> objs;
    std::vector<avatar::SimpleAnimation*> comps;
    engine::AnimationClip* set[3] = {clips.walk.get(), clips.run.get(), clips.wave.get()};
    for (int i = 0; i < kObjects; ++i) {
        GameWorld::BaseObject* o = GameWorld::BaseObject::New();
        o->Initialize(i + 1, 0, "npc", "obj", nullptr, nullptr);
        MakeRig(o->Graph());
        o->SetActive(true);
        auto* a = GameWorld::BaseComponent::Create<avatar::SimpleAnimation>(o, 1.0f);
        for (int c = 0; c < 3; ++c) {
            auto info = std::make_shared<avatar::AnimInfo>();
            info->go = engine::Ref<engine::AnimationClip>(set[c]);
            info->name = set[c]->name();
            info->layer = c == 2 ? 1 : 0;
            a->AddAnimationClipInfo(avatar::SimpleAnimation::MakeAnimationCode(1, c), info);
        }
        o->AttachComponent(a);
        a->SetReady(1);
        a->OnSkinChanged();  // ready: idle (id 0) starts
        a->Blend(2, 0.5f, 0);
        objs.push_back(o);
        comps.push_back(a);
    }
    for (auto* a : comps) a->Update();
    engine::Animation::StepAll(kFrame);
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        for (auto* a : comps) a->Update();
        engine::Animation::StepAll(kFrame);
        ++frames;
    }
    if (comps[0]->ConditionId() != 0) state.SkipWithError("the idle clip is not playing");
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * kObjects);
    for (auto* o : objs) o->Destroy();
    avatar::SimpleAnimation::InstallHandOns(nullptr);
}

}  // namespace

// Keys per curve: a one-second clip and a ten-second one.
BENCHMARK(BM_AnimationStep)->Arg(31)->Arg(301);
BENCHMARK(BM_NaiveSampler)->Arg(31)->Arg(301);
BENCHMARK(BM_SimpleAnimationUpdate)->Arg(31)->Arg(301);
VANTOR_BENCHMARK_MAIN();
