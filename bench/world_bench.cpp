// The registry's per-frame passes (Update + LateUpdate) over ready objects with six components
// each, against the same virtual component updates walked in a plain std::vector. Counts the
// operator-new allocations of the measured frames (expected: none).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "engine/scene/SceneManager.h"
#include "framework/FrameworkTypes.h"
#include "net/NetTypes.h"
#include "framework/log/Log.h"
#include "support/CountingNew.h"
#include "world/BaseComponent.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"
#include "world/WorldTypes.h"

using namespace vantor;
using namespace vantor::GameWorld;

namespace {

void RegisterTypesOnce() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    RegisterWorldTypes();
}

// A slot component with a little work in its update.
class Ticker : public BaseComponent {
public:
    Ticker(BaseObject* o, ComponentType slot) : BaseComponent(o) {
        type = slot;
        isReady = true;
    }
    void Update() override { ticks += 1.5f; }
    float ticks = 0;
};

struct QuietPeers : IAvatarServices, IHeadPanelServices {
    void AutoTrackAnimatorUpdate() override {}
    void SimpleObjectUpdate(float) override {}
    void SkinComponentUpdateStatic() override {}
    std::vector<std::string> MountPointNames(int) override { return {}; }
    void Update() override {}
};

void BM_Registry_UpdateLateUpdate(benchmark::State& state) {
    engine::SceneManager::ResetForTests();
    RegisterTypesOnce();
    engine::SceneManager::CreateScene("World");
    CoreFoundation::Log::SetLogHandler(nullptr);
    static QuietPeers peers;
    ObjectManager& om = ObjectManager::Instance();
    om.SetPeers(&peers, nullptr, &peers, nullptr);
    std::function<void(engine::Variant)> noop = [](engine::Variant) {};
    auto cb = engine::VariantTraits<std::function<void(engine::Variant)>>::To(noop).AsFunction();
    for (int i = 0; i < state.range(0); ++i) {
        BaseObject* o = om.Create(i + 1, "npc");
        o->Initialize(i + 1, 0, "npc", "o", nullptr, nullptr);
        for (int s = 0; s < 6; ++s) o->AttachComponent(BaseComponent::Create<Ticker>(o, ComponentType(s)));
        o->RegisterReadyCallBack(nullptr, cb);
        o->IsObjectScriptReady = true;
        om.Add(o);
    }
    float now = 0;
    om.Update(now);
    om.Update(now += 0.016f);  // admitted and ready
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        om.Update(now += 0.016f);
        om.LateUpdate(now);
    }
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    WorldServices::ResetForTests();
    engine::SceneManager::ResetForTests();
    CoreFoundation::Log::ResetForTests();
}
BENCHMARK(BM_Registry_UpdateLateUpdate)->Arg(100)->Arg(500);

// The reference: the same objects' component updates and a follow check, in a vector.
struct PlainObject {
    std::unique_ptr<BaseComponent> slots[6];
    bool ready = true, removed = false;
    bool following = false;
};

void BM_PlainVector_UpdateLateUpdate(benchmark::State& state) {
    RegisterTypesOnce();
    BaseObject* owner = BaseObject::New();
    std::vector<PlainObject> objects(size_t(state.range(0)));
    for (auto& o : objects)
        for (int s = 0; s < 6; ++s) o.slots[s] = std::make_unique<Ticker>(owner, ComponentType(s));
    size_t allocs = bench::gAllocs.load();
    for (auto _ : state) {
        for (auto& o : objects) {
            if (o.removed) continue;
            for (auto& c : o.slots)
                if (c) c->Update();
        }
        for (auto& o : objects)
            if (!o.removed && o.ready && o.following) benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/frame"] = double(bench::gAllocs.load() - allocs) / double(state.iterations());
    BaseObject::DestroyAllForTests();
}
BENCHMARK(BM_PlainVector_UpdateLateUpdate)->Arg(100)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
