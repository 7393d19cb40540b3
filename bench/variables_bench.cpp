// A linked named variable read through its warm link cache, against a local read, a plain float
// member, a shared float (what C++ code would share one value with) and a by-name hash lookup.
// A resolved getter binding on a float property, against a direct C++ call and a by-name
// registry call each time; and the allocations of a getter run for each of the ten typed kinds.
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/runtime/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "framework/FrameworkTypes.h"
#include "support/CountingNew.h"
#include "variables/NGetter.h"
#include "variables/NamedDatabaseAsset.h"
#include "variables/VariablesTypes.h"
#include "support/BenchTypes.h"

using namespace vantor::CoreFoundation;
using vantor::bench::gAllocs;

namespace {

// Timeline clips: many variables read each frame, each linked to one of a store's entries.
constexpr int kVariables = 256;
// Clips pick entries by (i * 7) % 32. As 7 and 32 share no factor, any 32 clips in a row touch
// every entry once, and the 256 clips put 8 on each. A new count that is a multiple of 7 would
// leave entries unused.
constexpr int kEntries = 32;

// One reader with the same number stored in every form under test, so the benchmarks differ only
// in how they reach it. Each clip makes its own linked NFloat, while the shared float is the one
// object held by all clips of the same entry.
struct Clip {
    float plain = 0;
    NFloat local;
    std::shared_ptr<NFloat> linked = std::make_shared<NFloat>();
    std::shared_ptr<float> shared;
    std::string key;
};

// The clips keep the address of the store member, so a Fixture must stay where it was built; a
// copy's clips would still point at the old store. The store is declared before the clips and so
// is destroyed after them.
struct Fixture {
    NamedDatabaseAsset store;
    std::vector<Clip> clips;
    std::vector<std::shared_ptr<float>> sharedValues;
    std::unordered_map<std::string, float> byName;
    Fixture() {
        vantor::engine::RegisterEngineTypes();
        RegisterFrameworkTypes();
        RegisterVariablesTypes();
        for (int e = 0; e < kEntries; ++e) {
            // The cast is unchecked and relies on the Float kind producing an NFloat.
            auto v = std::static_pointer_cast<NFloat>(
                store.AddVariable(NamedVariableType::Float, "speed" + std::to_string(e)));
            v->value = float(e);
            sharedValues.push_back(std::make_shared<float>(float(e)));
            byName["speed" + std::to_string(e)] = float(e);
        }
        // Sized once before references are taken, since a later resize could move the clips.
        clips.resize(kVariables);
        for (int i = 0; i < kVariables; ++i) {
            Clip& c = clips[i];
            int e = (i * 7) % kEntries;
            c.plain = float(e);
            c.local.value = float(e);
            c.linked->database = &store;
            // The id is the entry index plus one: clip 5 gets e = 35 % 32 = 3 and links with id 4.
            c.linked->set_Id(e + 1);
            c.linked->Value();  // warm the cache
            c.shared = sharedValues[size_t(e)];
            c.key = "speed" + std::to_string(e);
        }
    }
};

// Built on the first call and kept for the process, because the library may run a benchmark
// function several times while choosing its iteration count.
Fixture& F() {
    static Fixture f;
    return f;
}

// The fixture is fetched before the loop, so building it is not timed. Read is a template
// parameter, which lets the compiler inline the lambda instead of paying for an indirect call in
// the cheapest cases.
template <class Read>
void Run(benchmark::State& state, Read read) {
    auto& clips = F().clips;
    size_t allocs = 0;
    for (auto _ : state) {
        size_t before = gAllocs.load();
        float sum = 0;
        for (Clip& c : clips) sum += read(c);
        // Keeps the reads from being optimized away. Each plain-member pass sums 8 * (0 + ... +
        // 31) = 3968, which a float holds exactly.
        benchmark::DoNotOptimize(sum);
        allocs += gAllocs.load() - before;
    }
    // One allocation in a whole pass would show as 1/256, about 0.004, so even a small nonzero
    // figure matters.
    state.counters["allocs/read"] = double(allocs) / double(state.iterations() * clips.size());
    state.SetItemsProcessed(state.iterations() * int64_t(clips.size()));
}

void BM_LinkedNFloat(benchmark::State& s) {
    Run(s, [](Clip& c) { return c.linked->Value(); });
}
void BM_LocalNFloat(benchmark::State& s) {
    Run(s, [](Clip& c) { return c.local.Value(); });
}
void BM_PlainFloatMember(benchmark::State& s) {
    Run(s, [](Clip& c) { return c.plain; });
}
void BM_SharedPtrFloat(benchmark::State& s) {
    Run(s, [](Clip& c) { return *c.shared; });
}
void BM_UnorderedMapByName(benchmark::State& s) {
    // The key was built in the fixture, so only hashing and comparing are measured, plus the F()
    // call. The result of find is used unchecked, which holds because every clip key comes from
    // the same 32 names.
    Run(s, [](Clip& c) { return F().byName.find(c.key)->second; });
}

// ---- getter bindings ----

using vantor::engine::Color;
using vantor::engine::Quaternion;
using vantor::engine::Rect;
using vantor::engine::Vector2;
using vantor::engine::Vector3;
using vantor::engine::Vector4;

// A component whose live values authored getters copy: one property per typed kind.
class GetterTarget : public vantor::engine::Behaviour {
    VANTOR_OBJECT(GetterTarget, vantor::engine::Behaviour)
public:
    float speed = 1.5f;
    float Speed() const { return speed; }
    int32_t Level() const { return 7; }
    bool Alive() const { return true; }
    std::string Tag() const { return "hero"; }
    Vector2 Uv() const { return {1, 2}; }
    Vector3 Pos() const { return {1, 2, 3}; }
    Vector4 Tint4() const { return {1, 2, 3, 4}; }
    Quaternion Rot() const { return {0, 0, 0, 1}; }
    Rect Area() const { return {0, 0, 4, 4}; }
    Color Tint() const { return {1, 0, 0, 1}; }
};

constexpr int kBindings = 64;

struct GetterFixture {
    std::vector<vantor::engine::GameObject*> nodes;
    std::vector<GetterTarget*> targets;
    std::vector<std::shared_ptr<NGetterData>> speedGetters;
    std::vector<std::shared_ptr<NValue>> direct;
    std::vector<std::shared_ptr<NGetterData>> kinds;
    GetterFixture() {
        // This also makes the first fixture finish construction before this one, so it is
        // destroyed after it.
        F();  // the libraries' types first
        vantor::engine::RegisterTypes<GetterTarget>();
        // Must come before the warm-up Invoke calls below, which resolve the getters in the
        // playing state.
        vantor::engine::Application::SetPlaying(true);
        for (int i = 0; i < kBindings; ++i) {
            auto* go = vantor::engine::GameObject::Create("target" + std::to_string(i));
            auto* t = go->AddComponent<GetterTarget>();
            t->speed = float(i);
            nodes.push_back(go);
            targets.push_back(t);
            speedGetters.push_back(Make(t, MutableType::Float, "Speed"));
            direct.push_back(std::make_shared<NValue>(NamedVariableType::Float));
        }
        const std::pair<MutableType, const char*> all[] = {
            {MutableType::Int, "Level"},     {MutableType::Float, "Speed"},    {MutableType::Bool, "Alive"},
            {MutableType::String, "Tag"},    {MutableType::Vector2, "Uv"},     {MutableType::Vector3, "Pos"},
            {MutableType::Vector4, "Tint4"}, {MutableType::Quaternion, "Rot"}, {MutableType::Rect, "Area"},
            {MutableType::Color, "Tint"}};
        // All ten getters read the first target, so the loop above must have filled targets by
        // now.
        for (auto& [kind, name] : all) kinds.push_back(Make(targets[0], kind, name));
        for (auto& g : speedGetters) g->Invoke();  // resolve once, as the first run while playing does
        for (auto& g : kinds) g->Invoke();
    }
    // Only stores the property name; the binding is resolved by the first Invoke. The kind must
    // suit the type the named property returns.
    static std::shared_ptr<NGetterData> Make(GetterTarget* t, MutableType kind, const char* property) {
        auto g = std::make_shared<NGetterData>();
        g->targetUObject = t;
        g->returnValue = std::make_shared<NValue>(std::make_shared<MutableValue>(kind));
        g->propertyName = property;
        return g;
    }
};

GetterFixture& G() {
    static GetterFixture g;
    return g;
}

// Step receives the fixture and an index below 64, and must do exactly one store per call, as both
// the allocation and item figures divide by kBindings.
template <class Step>
void RunGetters(benchmark::State& state, Step step) {
    auto& g = G();
    size_t allocs = 0;
    for (auto _ : state) {
        size_t before = gAllocs.load();
        for (int i = 0; i < kBindings; ++i) step(g, i);
        allocs += gAllocs.load() - before;
    }
    benchmark::DoNotOptimize(g.direct[0]->value->floatValue);
    state.counters["allocs/invoke"] = double(allocs) / double(state.iterations() * kBindings);
    state.SetItemsProcessed(state.iterations() * kBindings);
}

void BM_GetterInvokeFloatProperty(benchmark::State& s) {
    RunGetters(s, [](GetterFixture& g, int i) { g.speedGetters[size_t(i)]->Invoke(); });
}
// What C++ code would write by hand: call the getter and store into the same operand.
void BM_DirectCallIntoOperand(benchmark::State& s) {
    RunGetters(s, [](GetterFixture& g, int i) { g.direct[size_t(i)]->set_FloatValue(g.targets[size_t(i)]->Speed()); });
}
// A by-name registry call on every run: property look-up, boxed read, unboxed store.
void BM_RegistryByNameEachTime(benchmark::State& s) {
    RunGetters(s, [](GetterFixture& g, int i) {
        GetterTarget* t = g.targets[size_t(i)];
        // The pointer is used unchecked, so "Speed" must stay registered in Bind.
        const vantor::engine::PropertyInfo* p = t->GetType().FindPublicProperty("Speed");
        g.direct[size_t(i)]->set_FloatValue(float(p->get(t).AsNumber()));
    });
}
// Has its own loop because a pass is ten invokes, not 64. The counter is an average: a single kind
// allocating once per run would show as 0.1.
void BM_GetterInvokeTenKinds(benchmark::State& state) {
    auto& g = G();
    size_t allocs = 0;
    for (auto _ : state) {
        size_t before = gAllocs.load();
        for (auto& k : g.kinds) k->Invoke();
        allocs += gAllocs.load() - before;
    }
    state.counters["allocs/invoke"] = double(allocs) / double(state.iterations() * g.kinds.size());
    state.SetItemsProcessed(state.iterations() * int64_t(g.kinds.size()));
}

}  // namespace

VANTOR_DEFINE_TYPE(GetterTarget, "BenchGetterTarget")
void GetterTarget::Bind(vantor::engine::ClassBuilder<GetterTarget>& b) {
    // These strings are matched at run time against those in GetterFixture and the by-name
    // benchmark, so renaming one here still compiles and must be repeated there.
    b.Property("Speed", &GetterTarget::Speed)
        .Property("Level", &GetterTarget::Level)
        .Property("Alive", &GetterTarget::Alive)
        .Property("Tag", &GetterTarget::Tag)
        .Property("Uv", &GetterTarget::Uv)
        .Property("Pos", &GetterTarget::Pos)
        .Property("Tint4", &GetterTarget::Tint4)
        .Property("Rot", &GetterTarget::Rot)
        .Property("Area", &GetterTarget::Area)
        .Property("Tint", &GetterTarget::Tint);
}

// Benchmarks run in registration order by default, so playing is already switched on when the
// variable reads start. A filter selecting only those reads never builds the getter fixture.
BENCHMARK(BM_GetterInvokeFloatProperty);
BENCHMARK(BM_DirectCallIntoOperand);
BENCHMARK(BM_RegistryByNameEachTime);
BENCHMARK(BM_GetterInvokeTenKinds);
BENCHMARK(BM_LinkedNFloat);
BENCHMARK(BM_LocalNFloat);
BENCHMARK(BM_PlainFloatMember);
BENCHMARK(BM_SharedPtrFloat);
BENCHMARK(BM_UnorderedMapByName);
VANTOR_BENCHMARK_MAIN();
