// Skins, two ways.
//
// A frame of the booted client (packed demo content, game scene, interpreter, world ticks entered)
// with 500 world objects made by the script, each with a skin component whose model (the demo's
// rigged hero) came from the asset pool: every frame each component checks the camera for near
// hiding and the registry runs the static step with an empty queue. Side by side: the same client
// with the same 500 objects and the same model copies under their nodes, without skin components.
// Both count the operator-new allocations of the measured frames (expected: none). A run whose
// models never all arrive fails.
//
// Baking a 5k-vertex two-bone mesh at a pose on the CPU, against its bound: copying the same
// vertex buffer into the same output mesh (what is left is the skinning itself). Also counts what
// a bake into a reused mesh allocates after the first one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/BundlePacker.h"
#include "avatar/skin/SkinComponent.h"
#include "engine/assets/ContentFolder.h"
#include "engine/player/Player.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/boot/App.h"
#include "services/GameServices.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/PooledAssets.h"

#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kVertices = 5000;

// A strip of vertices along x, each weighted between two bones; the second bone turned.
struct Rig {
    engine::GameObject* host = nullptr;
    engine::SkinnedMeshRenderer* smr = nullptr;
    engine::Mesh mesh;
    Rig() {
        host = engine::GameObject::Create("host");
        engine::GameObject* b0 = engine::GameObject::Create("Bip001 Pelvis");
        engine::GameObject* b1 = engine::GameObject::Create("Bip001 Spine");
        b0->transform()->SetParent(host->transform(), false);
        b1->transform()->SetParent(host->transform(), false);
        std::vector<engine::Vector3> v(kVertices);
        std::vector<engine::BoneWeight> w(kVertices);
        for (int i = 0; i < kVertices; ++i) {
            const float t = float(i) / float(kVertices - 1);
            v[size_t(i)] = {2 * t, 0.1f * float(i % 7), 0};
            w[size_t(i)] = {0, 1, 0, 0, 1 - t, t, 0, 0};
        }
        mesh.SetVertices(v);
        mesh.SetBoneWeights(w);
        smr = host->AddComponent<engine::SkinnedMeshRenderer>();
        smr->set_sharedMesh(&mesh);
        smr->bones = {b0->transform(), b1->transform()};
        smr->bindposes = {engine::Matrix4x4::identity(), engine::Matrix4x4::Translate(engine::Vector3(-1, 0, 0))};
        b0->transform()->set_localPosition(engine::Vector3(0, 1, 0));
        b1->transform()->set_localPosition(engine::Vector3(1, 0, 0));
        b1->transform()->set_localRotation(engine::Quaternion::Euler(0, 0, 45));
    }
    ~Rig() {
        smr->set_sharedMesh(nullptr);
        engine::DestroyImmediate(host);
    }
};

void BM_BakeMesh(benchmark::State& state) {
    Rig rig;
    engine::Mesh out;
    rig.smr->BakeMesh(&out);
    if (out.vertexCount() != kVertices) {
        state.SkipWithError("the bake did not yield every vertex");
        return;
    }
    const size_t before = gAllocs.load();
    size_t bakes = 0;
    for (auto _ : state) {
        rig.smr->BakeMesh(&out);
        benchmark::DoNotOptimize(out.vertices().data());
        ++bakes;
    }
    state.counters["allocs/bake"] = double(gAllocs.load() - before) / double(bakes);
    state.SetItemsProcessed(int64_t(bakes) * kVertices);
}

// The bound: the mesh's vertices copied into the output, no skinning.
void BM_CopyVertexBuffer(benchmark::State& state) {
    Rig rig;
    engine::Mesh out;
    out.SetVertices(rig.mesh.vertices());
    const size_t before = gAllocs.load();
    size_t copies = 0;
    for (auto _ : state) {
        out.SetVertices(rig.mesh.vertices());
        benchmark::DoNotOptimize(out.vertices().data());
        ++copies;
    }
    state.counters["allocs/copy"] = double(gAllocs.load() - before) / double(copies);
    state.SetItemsProcessed(int64_t(copies) * kVertices);
}

// ---- a frame of 500 skinned objects ----

namespace fs = std::filesystem;

constexpr int kObjects = 500;
constexpr int64_t kFirstId = 1000;
constexpr double kStep = 1.0 / 60.0;
const char* kModel = "Prefabs/Avatars/Hero.prefab";

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The objects in a grid in front of the camera, shown; with skins, each one's function counts.
std::string MainScript(bool skins) {
    return std::string(R"(
        WorldInterface = { OnUpdate = function() end, OnPlayerAiUpdate = function() end }
        GameApp.EnterGame()
        SkinComponent.EnableNearHide = true
        SkinComponent.NearHideDistance = 2
        skinsOn = 0
        local skins = )") +
           (skins ? "true" : "false") + R"(
        for i = 1, )" +
           std::to_string(kObjects) +
           R"( do
            local id = )" +
           std::to_string(kFirstId) +
           R"( + i
            local o = CSObjectMgr.CreateSceneObject(id, "npc")
            o:Initialize(id, 0, "npc", "o" .. i, nil, nil)
            o.Position = Vector3.New((i % 25) * 2 - 24, 0, 10 + math.floor(i / 25) * 2)
            o.Active = true
            if skins then
                o:AttachComponent(SkinComponent.New(o, ")" +
           kModel + R"(", 1, function() skinsOn = skinsOn + 1 end, {}))
            end
            CSObjectMgr.AddSceneObject(o)
            if i == 1 then o:BeginQueueLoad() end
        end
    )";
}

struct SkinnedClient {
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<services::GameServices> runtime;
    std::unique_ptr<engine::Player> player;
    fs::path root;
    std::string error;
    int frames = 0;  // stepped since the scene loaded
    int framesToSkins = 0;  // when the last model was on
    int placed = 0;  // model copies put under nodes without skins

    // Boots the client on packed content, then steps frames until every object has its model:
    // from its skin component, or (without skins) a pooled copy placed under its node.
    bool Boot(bool skins) {
        const fs::path src = VANTOR_SOURCE_DIR;
        const fs::path demo = src / "content/demo";
        root = fs::temp_directory_path() /
               ("vantor_skin_bench_" + std::string(skins ? "skins_" : "plain_") + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path content = root / "content";
        Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        for (const char* f : {"scenes/Game.scene.json", "Assets/Prefabs/Avatars/Hero.prefab",
                              "Resources/Materials/Hero.mat", "Resources/Shaders/Core/RenderPipelineCore.asset"}) {
            fs::create_directories((content / f).parent_path());
            fs::copy_file(demo / f, content / f);
        }
        fs::create_directories(content / "Lua");
        fs::copy_file(src / "src/engine/script/lua/VantorBase.lua", content / "Lua/VantorBase.lua");
        Write(content / "Lua/Main.lua", MainScript(skins));
        assets::BundlePacker::Options o;
        o.contentDir = content.string();
        o.outDir = (root / "streaming").string();
        if (!assets::BundlePacker::Pack(o).skipped.empty()) return Fail("some content was not packed");

        engine::Console::SetEcho(false);
        runtime = std::make_unique<services::GameServices>();
        engine::Time::SetClock(clock);  // the clock of the services' runtime
        runtime->Install();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::ContentFolder::Mount(content.string());
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persistent").string());
        engine::Application::SetPlaying(true);
        engine::SceneManager::LoadScene("Game");
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 120; ++i) Frame();  // start-up: Main has made the objects
        if (!CoreFoundation::App::IsInitialized()) return Fail("the client did not start");
        std::vector<GameWorld::BaseObject*> objects;
        for (int i = 1; i <= kObjects; ++i) {
            GameWorld::BaseObject* obj = GameWorld::ObjectManager::Instance().GetObjectByGameID(kFirstId + i);
            if (!obj || !obj->Graph()) return Fail("the script did not make every object");
            objects.push_back(obj);
        }
        if (!skins)
            for (GameWorld::BaseObject* obj : objects) {
                engine::Ref<engine::GameObject> node(obj->Graph());
                GameWorld::PooledAssets::Load(kModel, true, [this, node](engine::GameObject* copy) {
                    if (!copy || !node) return;
                    copy->transform()->SetParent(node->transform(), false);
                    copy->SetActive(true);
                    ++placed;
                });
            }
        auto arrived = [&] {
            if (!skins) return placed == kObjects;
            for (GameWorld::BaseObject* obj : objects) {
                auto* skin = dynamic_cast<avatar::SkinComponent*>(obj->GetComponent(GameWorld::ComponentType::SKIN));
                if (!skin || !skin->IsReady() || !skin->CurrSkinRoot()) return false;
            }
            return true;
        };
        // One model per frame by default, after the pool's copies arrive: well within 10 000 frames.
        while (frames < 10000 && !arrived()) Frame();
        framesToSkins = frames;
        if (!arrived()) return Fail(skins ? "the skins never all arrived" : "the model copies never all arrived");
        for (int i = 0; i < 120; ++i) Frame();  // steady state
        return true;
    }
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }
    void Frame() {
        ++frames;
        player->RunFrame();
        clock->Advance(kStep);
    }
    ~SkinnedClient() {
        if (player) player->Shutdown();
        player.reset();
        runtime.reset();
        fs::remove_all(root);
    }
};

// Booted once per side (the benchmark library calls the functions several times); one side at a
// time, since a client's runtime hides the one made before it.
std::unique_ptr<SkinnedClient> gClient;
bool gClientSkins = false, gBooted = false;

void RunFrames(benchmark::State& state, bool skins) {
    if (!gClient || gClientSkins != skins) {
        if (gClient) engine::Time::SetClock(gClient->clock);
        gClient.reset();
        gClient = std::make_unique<SkinnedClient>();
        gClientSkins = skins;
        gBooted = gClient->Boot(skins);
    }
    SkinnedClient* client = gClient.get();
    if (!gBooted) {
        state.SkipWithError(client->error.c_str());
        return;
    }
    engine::Time::SetClock(client->clock);
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        client->Frame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
    state.counters["frames to models"] = double(client->framesToSkins);
    int active = 0;
    for (engine::Renderer* r : engine::Renderer::all()) active += r->enabled() && r->gameObject()->activeInHierarchy();
    state.counters["renderers"] = double(active);
    state.SetItemsProcessed(int64_t(frames) * kObjects);
}

void BM_FrameOf500SkinnedObjects(benchmark::State& state) { RunFrames(state, true); }
void BM_FrameOf500ObjectsWithoutSkinComponents(benchmark::State& state) { RunFrames(state, false); }

}  // namespace

BENCHMARK(BM_FrameOf500SkinnedObjects);
BENCHMARK(BM_FrameOf500ObjectsWithoutSkinComponents);
BENCHMARK(BM_BakeMesh);
BENCHMARK(BM_CopyVertexBuffer);

int main(int argc, char** argv) {
    vantor::benchsupport::BenchRuntime runtime;
    vantor::benchsupport::RegisterAllTypes();
    engine::Runtime states(services::GameServices::Layers());  // each client run nests its own
    int code = vantor::benchsupport::RunBenchmarks(argc, argv);
    if (gClient) engine::Time::SetClock(gClient->clock);
    gClient.reset();
    return code;
}
