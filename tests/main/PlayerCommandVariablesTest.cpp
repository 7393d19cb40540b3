// A scene whose component carries a named-variable store, run through the real command.
#include <gtest/gtest.h>

#include "support/TestTypes.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneManager.h"
#include "main/PlayerCommand.h"
#include "variables/NamedDataSourceStore.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
namespace fs = std::filesystem;

namespace {

// Carries its store as the cutscene player will, with a variable linked into it; on Start it
// reads through the link and writes back.
class StoreProbe : public engine::Behaviour, public NamedDataSourceStore {
    VANTOR_OBJECT(StoreProbe, engine::Behaviour)
public:
    // Static, because the component is gone by the time the command returns and the test looks. -1
    // stays in place if Start never ran.
    static inline float seen = -1, storedAfter = -1;
    std::string DatabaseName() const override { return "Probe"; }
    std::shared_ptr<NFloat> speed = std::make_shared<NFloat>();

protected:
    // The scene gives 1.5, so seen becomes 1.5 and 3.0 is written through the link. Reading the
    // variable back from the store itself, not through speed, shows that the write reached the
    // store and not a separate copy.
    void Start() override {
        seen = speed->Value();
        speed->set_Value(seen * 2);
        // The cast checks nothing at run time: the store must hold a variable named "speed", and
        // it must be a float one.
        storedAfter = std::static_pointer_cast<NFloat>(GetVariable("speed"))->value;
    }
};

}  // namespace

VANTOR_DEFINE_TYPE(StoreProbe, "PlayerCommandStoreProbe")
void StoreProbe::Bind(engine::ClassBuilder<StoreProbe>& b) {
    // Binds the store's own fields for this class, so the scene can fill them next to "speed",
    // which is bound separately.
    BindStore<StoreProbe>(b);
    b.Field("speed", &StoreProbe::speed);
}
VANTOR_TEST_TYPES(StoreProbe);

TEST(PlayerCommandVariablesTest, SceneWithANamedVariableStoreRuns) {
    engine::Console::SetEcho(false);
    fs::path dir = fs::temp_directory_path() / ("vantor-variables-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << R"({"format": "vantor-settings", "startScene": "Main"})";
    // The probe is component 2, and its "speed" field names variable 1 in database 2, which is the
    // probe itself. The link therefore leads back into the store on the same component, where
    // variable 1 is called "speed" and has the value 1.5.
    std::ofstream(dir / "scenes" / "Main.scene.json") << R"({"format": "vantor-scene", "version": 1, "objects": [
  {"name": "director", "components": [{"id": 2, "type": "PlayerCommandStoreProbe", "fields": {
    "dataSource": {"uniqueIndex": 1, "namedInfoList": [{"id": 1, "name": "speed"}],
                   "floatList": [{"id": -1, "value": 1.5}]},
    "speed": {"id": 1, "database": {"ref": 2}}}}]}]})";

    auto clock = std::make_shared<engine::ManualClock>();
    cli::PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    // Moves the clock straight to the deadline and never back, so the two frames need no real
    // waiting.
    pacing.waitUntil = [&](double t) {
        if (t > clock->Now()) clock->Set(t);
    };
    std::ostringstream out, err;
    int rc = cli::PlayerCommand::Main(std::vector<std::string>{"run", "--content", dir.string(), "--frames", "2"}, out,
                                      err, &pacing);
    // The clean-up comes before the checks because a failed ASSERT leaves the test at once, and
    // would otherwise leave the folder and the process-wide settings behind.
    fs::remove_all(dir);
    engine::RoutineScheduler::Main().StopEverything();
    engine::Time::UseManualClock();
    engine::Console::SetEcho(true);

    ASSERT_EQ(rc, 0) << err.str();
    // 1.5 and 3.0 are exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(StoreProbe::seen, 1.5f);
    EXPECT_EQ(StoreProbe::storedAfter, 3.0f);
}
