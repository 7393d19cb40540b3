// A content scene whose component owns an authored full data set, run through the client command.
#include <gtest/gtest.h>

#include "support/TestTypes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneManager.h"
#include "framework/mapping/ObjectMapper.h"
#include "main/PlayerCommand.h"
#include "variables/UFullDataSet.h"

using namespace vantor;
using namespace vantor::engine;
namespace fs = std::filesystem;

namespace {

// Reads its authored set when it starts, as a widget would.
class DataSetProbe : public Behaviour {
    VANTOR_OBJECT(DataSetProbe, Behaviour)
public:
    // Made up front, so Start has a set to read even where the scene authors none.
    std::shared_ptr<variables::UFullDataSet> dataSet = std::make_shared<variables::UFullDataSet>();
    // The results are static because the scene owns the probe and the test never holds it; they
    // can be read after the run. The -1 stays if Start never runs.
    static inline int startedCount = -1;
    static inline std::vector<Color> startedColors;
    static inline bool mapperHasFullSet = false;
    void Start() override {
        startedCount = dataSet->GetInt("count").Value();
        // Copied only when the lookup has a result; otherwise the list stays empty and the test's
        // comparison fails instead of dereferencing nothing.
        if (auto c = dataSet->GetColors("colors"); c.Result()) startedColors = *c.Value();
        // A mapper made without arguments is asked for its data set; the cast tells whether that
        // is the full kind.
        CoreFoundation::ObjectMapper mapper;
        mapperHasFullSet = dynamic_cast<variables::UFullDataSet*>(mapper.dataSet().get()) != nullptr;
    }
};

}  // namespace

// The scene names the component by this string in its "type", so the two must stay equal.
VANTOR_DEFINE_TYPE(DataSetProbe, "DataSetSceneTest.DataSetProbe")
void DataSetProbe::Bind(ClassBuilder<DataSetProbe>& b) { b.Field("dataSet", &DataSetProbe::dataSet); }
VANTOR_TEST_TYPES(DataSetProbe);

TEST(DataSetScene, AnAuthoredFullDataSetLoadsThroughTheClient) {
    fs::path dir = fs::temp_directory_path() / ("vantor-dataset-scene-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << R"({"format": "vantor-settings", "startScene": "Main"})";
    std::ofstream(dir / "scenes" / "Main.scene.json") << R"({"format": "vantor-scene", "version": 1, "objects": [
  {"name": "Panel", "components": [{"type": "DataSetSceneTest.DataSetProbe", "fields": {"dataSet": {
    "keysList": [{"key": "count", "data": 1}, {"key": "colors", "data": 110}],
    "intVals": [12],
    "colorsVals": [{"value": [[1, 0, 0], [0, 0, 1, 0.5]]}]}}}]}]})";

    Console::SetEcho(false);
    auto clock = std::make_shared<ManualClock>();
    cli::PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    // Waiting moves the manual clock to the asked time, so the two frames take no real delay.
    pacing.waitUntil = [&](double t) {
        if (t > clock->Now()) clock->Set(t);
    };
    std::ostringstream out, err;
    std::vector<std::string> args{"run", "--content", dir.string(), "--frames", "2"};
    int code = cli::PlayerCommand::Main(args, out, err, &pacing);
    Console::SetEcho(true);
    // Routines left over from the run are stopped here, so they cannot go on in a later test of
    // the same process.
    RoutineScheduler::Main().StopEverything();
    Time::UseManualClock();
    fs::remove_all(dir);

    EXPECT_EQ(code, 0) << err.str();
    EXPECT_EQ(DataSetProbe::startedCount, 12);
    // The first authored colour, [1, 0, 0], has no fourth number and is expected with alpha 1; the
    // second keeps its own 0.5.
    EXPECT_EQ(DataSetProbe::startedColors, (std::vector<Color>{Color(1, 0, 0, 1), Color(0, 0, 1, 0.5f)}));
    EXPECT_TRUE(DataSetProbe::mapperHasFullSet);
}
