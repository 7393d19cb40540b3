// The effect, drop and asset modules away from a full client: delayed flights on scaled game
// time, float variables on an effect's database, the camera reset without a camera, the text load
// that gets no handle, the pool-less effect module, and the zip worker at shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "ServicesFixture.h"
#include "assets/AssetDefaultLoader.h"
#include "avatar/atoms/FlyObject.h"
#include "engine/core/Callable.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "services/modules/AssetProxy.h"
#include "services/modules/EffectModules.h"
#include "support/TestTypes.h"
#include "variables/NamedDataSourceStore.h"
#include "variables/NFloat.h"

namespace {

using namespace vantor;
using servicestest::ServicesFixture;
namespace fs = std::filesystem;

// An effect node's variable database.
class EffectVars : public engine::Behaviour, public CoreFoundation::NamedDataSourceStore {
    VANTOR_OBJECT(EffectVars, engine::Behaviour)
public:
    std::string DatabaseName() const override { return "EffectVars"; }
};

// Counts its calls in an integer owned by the test, which must outlive it. The count is atomic
// because the test using it starts a worker thread.
struct Counter : engine::Callable {
    std::atomic<int>* n;
    explicit Counter(std::atomic<int>* n) : n(n) {}
    void Invoke(std::span<const engine::Variant>, std::vector<engine::Variant>&) override { ++*n; }
};

class AssetModulesTest : public ServicesFixture {
protected:
    // One frame of `seconds`: game time, the timers and the routines.
    void Frame(double seconds) {
        // Game time is brought up to date first, so the timers and then the routines see this
        // frame's time. Component updates are not run here.
        clock->Advance(seconds);
        engine::Time::BeginFrame();
        CoreFoundation::TimerManager::Update();
        CoreFoundation::TimerManager::Execute();
        engine::RoutineScheduler::Main().ResumeFrame();
        engine::Time::EndFrame();
    }
};

TEST_F(AssetModulesTest, DelayedFlightsFollowScaledGameTime) {
    // The pick animation loads its effect through the asset manager.
    assets::AssetManager::SetLoader(std::make_shared<assets::AssetDefaultLoader>());
    engine::GameObject* obj = engine::GameObject::Create("Item");
    engine::GameObject* target = engine::GameObject::Create("Bag");
    auto& pick = avatar::PickItems::Instance();
    // Returns the waiting count straight after the call, which shows whether the flight began
    // inside it or was put off.
    auto fly = [&](double ms) {
        services::DropAnimationProxy::FlyGameObject(obj, target, "Fx/Pick.prefab", ms, nullptr);
        return pick.WaitingCount();
    };
    Frame(0.02);
    // A delay this small counts as none. The next one, 0.5 ms, does not: it is put off although it
    // is cut to 0, so the count stays at 1 until a frame has run.
    EXPECT_EQ(fly(0.0005), 1u);  // inside the call
    EXPECT_EQ(fly(0.5), 1u);  // cut to 0 ms: the timers' next pass
    Frame(0.02);
    EXPECT_EQ(pick.WaitingCount(), 2u);

    engine::Time::set_timeScale(0);
    // One frame passes with the scale at 0 before the flight is requested, so its delay starts in
    // paused time.
    Frame(0.02);
    fly(500);
    // Five real seconds, ten times the delay, so a timer on unscaled time would fire here.
    for (int i = 0; i < 5; ++i) Frame(1);
    EXPECT_EQ(pick.WaitingCount(), 2u);  // paused game time never reaches the delay
    engine::Time::set_timeScale(1);
    // The first 300 ms fall short of the 500 ms delay; the second bring the total to 600 ms and
    // start the flight.
    Frame(0.3);
    EXPECT_EQ(pick.WaitingCount(), 2u);
    Frame(0.3);
    EXPECT_EQ(pick.WaitingCount(), 3u);
}

TEST_F(AssetModulesTest, OnlyFloatVariablesTakeAFloatAndNoCameraMeansNoLog) {
    engine::GameObject* fx = engine::GameObject::Create("Fx");
    auto* vars = fx->AddComponent<EffectVars>();
    using CoreFoundation::NamedVariableType;
    auto f = vars->AddVariable(NamedVariableType::Float, "alpha");
    auto i = vars->AddVariable(NamedVariableType::Int, "count");
    auto v = vars->AddVariable(NamedVariableType::Vector3, "dir");
    // The same call is made for a float, an int, a vector and an unknown name. Only the float
    // takes 2.5; the others keep their defaults and nothing is converted.
    for (const char* name : {"alpha", "count", "dir", "missing"})
        services::EffectManagerProxy::SetEffectFloatVariable(fx, name, 2.5f);
    EXPECT_FLOAT_EQ(f->GetValue().AsNumber(), 2.5f);
    EXPECT_EQ(i->GetValue().AsInt(), 0);
    EXPECT_EQ(v->GetValue().AsVector3(), engine::Vector3());
    // A node without a variable database and a null node must both be ignored quietly.
    services::EffectManagerProxy::SetEffectFloatVariable(engine::GameObject::Create("Plain"), "alpha", 1);
    services::EffectManagerProxy::SetEffectFloatVariable(nullptr, "alpha", 1);

    // The log is compared by size before and after, so lines from earlier steps do not matter.
    size_t before = engine::Console::Captured().size();
    services::EffectManagerProxy::ResetCameras();
    EXPECT_EQ(engine::Console::Captured().size(), before);
}

TEST_F(AssetModulesTest, ScriptsSeeTheTextLoadWithoutAHandleFailOnceAndThePoolMissing) {
    StartScriptHost();
    // The script returns n right after the request, so "0" proves that the callback does not run
    // inside the call.
    EXPECT_EQ(Eval("n = 0 Asset.LoadTextAsync('Config/a.txt', function(ok, t) n = n + 1 got = tostring(ok) .. "
                   "tostring(t) end) r = n"),
              "0");
    Frame(0.02);
    // With two frames run, a count of 1 also shows that the callback is not repeated. The text
    // "falsenil" is the failed flag followed by the missing text.
    Frame(0.02);
    EXPECT_EQ(Eval("r = n .. ' ' .. got"), "1 falsenil");
    // pcall returns a flag and then the error, and select(2, ...) keeps just the message.
    EXPECT_EQ(Eval("r = select(2, pcall(Asset.Load, 'Prefabs/A.prefab', 'data', nil))"),
              "Asset.Load(\"Prefabs/A.prefab\"): a function to call back is needed");
    EXPECT_NE(Eval("r = select(2, pcall(EffectManager.Add, 'Fx/A.prefab', 2))").find("effect pool does not exist"),
              std::string::npos);
    // Merely reading the property raises the error, so the read is wrapped in a function for pcall
    // to catch it.
    EXPECT_NE(Eval("r = select(2, pcall(function() return EffectManager.PoolAsyncSpawnCountPerFrame end))")
                  .find("effect pool does not exist"),
              std::string::npos);
    // Unlike the two calls above, this one is accepted without a pool: there is nothing to
    // destroy.
    EXPECT_EQ(Eval("EffectManager.DestroyAll() r = 'ok'"), "ok");
}

TEST_F(AssetModulesTest, TheZipWorkerIsJoinedAtShutdownAndReportsNothing) {
    fs::path zip = root / "big.zip";
    // The archive holds 200 entries of 300,000 bytes, 60 MB in all, so that unpacking is still
    // under way when the runtime is shut down.
    std::string cmd =
        "python3 -c \"import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    [z.writestr('f%d' % i, b'x' * 300000) for i in range(200)]\" '" +
        zip.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::atomic<int> calls{0};
    EXPECT_TRUE(services::AssetProxy::DecompressFileZIPAsync(zip.string(), (root / "out").string(),
                                                             std::make_shared<Counter>(&calls)));
    // The first request was accepted; this one, made straight after it, is refused.
    EXPECT_FALSE(services::AssetProxy::DecompressFileZIPAsync(zip.string(), (root / "out2").string(), nullptr));
    // The worker has to be joined here, because calls is a local variable and a later callback
    // would write to it after the test has ended.
    runtime.reset();  // stops and joins the worker while it runs
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace

// The type is defined under a longer name than the "EffectVars" that DatabaseName returns; the two
// are separate.
VANTOR_DEFINE_TYPE(EffectVars, "AssetModulesEffectVars")
void EffectVars::Bind(engine::ClassBuilder<EffectVars>& b) { BindStore<EffectVars>(b); }
VANTOR_TEST_TYPES(EffectVars);
