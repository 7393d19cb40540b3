// Authored operands, conditions, bindings and agents in a scene, run through the real command.
#include <gtest/gtest.h>

#include "support/TestTypes.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneManager.h"
#include "main/PlayerCommand.h"
#include "variables/NCondition.h"
#include "variables/NGetter.h"
#include "variables/NamedDataSourceStore.h"
#include "variables/UEventAgent.h"
#include "variables/UObjectAgent.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
namespace fs = std::filesystem;

namespace {

// Each frame: copies a live name into its store through a getter, tests a condition on it, reads
// an object agent, then dispatches an event agent whose setter renames that node and calls back.
class AgentProbe : public engine::Behaviour, public NamedDataSourceStore {
    VANTOR_OBJECT(AgentProbe, engine::Behaviour)
public:
    // The store's name within the variable system; the scene itself reaches this store by
    // component reference, not by this name.
    std::string DatabaseName() const override { return "Probe"; }
    // This agent and the three below start out empty rather than null. Bind exposes them under the
    // same names, and the scene's fields supply their content.
    std::shared_ptr<UObjectAgent> body = std::make_shared<UObjectAgent>();
    std::shared_ptr<NGetter> read = std::make_shared<NGetter>();
    std::shared_ptr<NCondition> renamed = std::make_shared<NCondition>();
    std::shared_ptr<UEventAgent> onFrame = std::make_shared<UEventAgent>();

    // These are static because the scene creates the probe and the test holds no pointer to it;
    // the results must still be readable after the command returns. They therefore carry over
    // between runs and have to be cleared first.
    static inline std::vector<std::string> seen, found;
    static inline std::vector<bool> tests;
    static inline int hits = 0;
    void Hit() { ++hits; }

protected:
    // The order matters: the getter fills the store, the condition tests the stored value, and the
    // event agent renames the node last. The first frame thus records "Body" and false, and its
    // rename shows from the second frame on as "Torso" and true.
    void Update() override {
        read->Invoke();
        // The result is used without a null check, so the scene's data source has to declare a
        // variable called bodyName.
        seen.push_back(GetVariable("bodyName")->ToString());
        tests.push_back(renamed->Test());
        engine::Object* o = body->Object();
        found.push_back(o ? o->name() : "none");
        onFrame->Dispatch();
    }
};

}  // namespace

// The scene names the component by this registered string, which differs from the class name.
VANTOR_DEFINE_TYPE(AgentProbe, "PlayerCommandAgentProbe")
void AgentProbe::Bind(engine::ClassBuilder<AgentProbe>& b) {
    // Adds the store's part of the binding to this type. The scene's dataSource field is not among
    // those listed below.
    BindStore<AgentProbe>(b);
    b.Field("body", &AgentProbe::body)
        .Field("read", &AgentProbe::read)
        .Field("renamed", &AgentProbe::renamed)
        .Field("onFrame", &AgentProbe::onFrame)
        .Method("Hit", &AgentProbe::Hit);
}
VANTOR_TEST_TYPES(AgentProbe);

// Runs three frames of the authored scene through the command's own entry point, then compares
// what the probe recorded in the first two.
TEST(PlayerCommandAgentsTest, AuthoredBindingsAndAgentsRunInTheFrameLoop) {
    AgentProbe::seen.clear();
    AgentProbe::found.clear();
    AgentProbe::tests.clear();
    AgentProbe::hits = 0;
    engine::Console::SetEcho(false);
    fs::path dir = fs::temp_directory_path() / ("vantor-agents-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << R"({"format": "vantor-settings", "startScene": "Main"})";
    // References use the ids in the scene: 3 is the Body node and 2 the probe itself, which is
    // also the database. The id 1 inside dataSource is a separate number, the variable bodyName
    // that the getter writes and the condition reads. The setter list holds the rename first and
    // the call to Hit second.
    std::ofstream(dir / "scenes" / "Main.scene.json") << R"({"format": "vantor-scene", "version": 1, "objects": [
  {"name": "Hero", "children": [{"id": 3, "name": "Body"}]},
  {"name": "director", "components": [{"id": 2, "type": "PlayerCommandAgentProbe", "fields": {
    "dataSource": {"uniqueIndex": 1, "namedInfoList": [{"id": 1, "name": "bodyName"}],
                   "stringList": [{"id": -1, "value": ""}]},
    "body": {"finderName": "CoreFoundation.UOAChildFinder",
             "parameters": [{"value": {"type": "Object"}}, {"value": {"type": "String", "stringValue": "Hero/Body"}}]},
    "read": {"list": [{"targetUObject": {"ref": 3}, "propertyName": "name",
                       "returnValue": {"id": 1, "database": {"ref": 2}, "value": {"type": "String"}}}]},
    "renamed": {"mode": "And", "conditions": [{"method": "Equal", "id": 1, "database": {"ref": 2},
                                               "value": {"value": {"type": "String", "stringValue": "Torso"}}}]},
    "onFrame": {"enable": true, "nSetter": {"list": [
      {"targetUObject": {"ref": 3}, "propertyName": "name", "paramType": "string",
       "value": {"value": {"type": "String", "stringValue": "Torso"}}},
      {"targetUObject": {"ref": 2}, "methodName": "Hit", "paramType": "void", "callState": "RuntimeOnly"}]}}}}]}]})";

    auto clock = std::make_shared<engine::ManualClock>();
    cli::PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    // Waiting for the next frame moves the manual clock straight to that time, so the frames take
    // no real waiting. The comparison keeps the clock from being set back when the time asked for
    // has already passed.
    pacing.waitUntil = [&](double t) {
        if (t > clock->Now()) clock->Set(t);
    };
    std::ostringstream out, err;
    int rc = cli::PlayerCommand::Main(std::vector<std::string>{"run", "--content", dir.string(), "--frames", "3"}, out,
                                      err, &pacing);
    // Cleaning up comes before the checks because a failed ASSERT leaves the test at once; the
    // folder, the shared scheduler and the console echo would otherwise stay as they are for the
    // tests that follow.
    fs::remove_all(dir);
    engine::RoutineScheduler::Main().StopEverything();
    engine::Time::UseManualClock();
    engine::Console::SetEcho(true);

    ASSERT_EQ(rc, 0) << err.str();
    // The checks below read entries 0 and 1. Update adds one entry to each of the three lists, so
    // testing the length of one covers the others.
    ASSERT_GE(AgentProbe::seen.size(), 2u);
    EXPECT_EQ(AgentProbe::seen[0], "Body");
    EXPECT_EQ(AgentProbe::seen[1], "Torso");
    EXPECT_FALSE(AgentProbe::tests[0]);
    EXPECT_TRUE(AgentProbe::tests[1]);
    // Found by path on the first frame and held after the rename.
    EXPECT_EQ(AgentProbe::found[0], "Body");
    // After the rename no node answers to the path Hero/Body, so a fresh search could not have
    // produced this name.
    EXPECT_EQ(AgentProbe::found[1], "Torso");
    // Each Update adds one entry to seen and dispatches the event once, so the two counts must
    // agree whatever the number of frames.
    EXPECT_EQ(AgentProbe::hits, int(AgentProbe::seen.size()));  // the client plays: RuntimeOnly runs
}
