/*
 * Registers the client's types and checks them twice: in the registry itself, and by running the
 * real command on a scene. The first test walks the registry's list for the order of bases and for
 * creation by name. The second writes a small content directory, runs the command on it for three
 * frames under a manual clock and compares the exit code and the printed line. Console, scheduler
 * and time are shared by the whole process, so that test resets them before its checks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneManager.h"
#include "main/PlayerCommand.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::cli::PlayerCommand;
namespace fs = std::filesystem;

namespace {

// After the client's own registration: every base precedes its types, and every component that
// content files may name can be made by that name.
TEST(ClientTypes, BasesComeFirstAndEveryComponentIsCreatableByName) {
    PlayerCommand::RegisterTypes();
    const auto& types = TypeRegistry::Instance().Types();
    // Filled completely before the checks, so a base that comes too late fails as an ordering
    // mistake and not as a missing type.
    std::map<const TypeInfo*, size_t> at;
    for (size_t i = 0; i < types.size(); ++i) at[types[i]] = i;
    size_t components = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        const TypeInfo* t = types[i];
        if (t->base) {
            // This has to stop the test: for a missing base, at[t->base] below would insert 0, and
            // 0 < i would pass for nearly every type.
            ASSERT_TRUE(at.count(t->base)) << t->name << ": base not in the registry";
            EXPECT_LT(at[t->base], i) << t->name << " is registered before its base " << t->base->name;
        }
        if (t->kind != TypeKind::Class || t->isAbstract || !t->IsSubclassOf(Component::StaticType())) continue;
        ++components;
        ASSERT_TRUE(t->factory) << t->name << " cannot be created by name";
        auto made = TypeRegistry::Instance().Create(t->name);
        ASSERT_TRUE(made) << t->name;
        // Compares addresses: the made object must report the very TypeInfo it was looked up by,
        // not that of a base.
        EXPECT_EQ(&made->GetType(), t);
    }
    // Keeps the loop from passing because it found next to nothing to check.
    EXPECT_GT(components, 10u);
    for (const char* name :
         {"Camera", "CameraManager", "SceneRoot", "VantorDownloadFile", "Launcher", "LuaLooper", "DemoSpinner"})
        EXPECT_NE(TypeRegistry::Instance().Find(name), nullptr) << name;
}

// A content scene may hold the engine's and the system's own components: the real command
// loads it.
TEST(ClientTypes, RunLoadsASceneWithCameraCameraManagerAndSceneRoot) {
    Console::SetEcho(false);
    auto clock = std::make_shared<ManualClock>();
    PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    // The manual clock moves only when it is set, so waiting jumps straight to the asked time
    // without sleeping, and never backwards.
    pacing.waitUntil = [&](double t) {
        if (t > clock->Now()) clock->Set(t);
    };
    fs::path dir = fs::temp_directory_path() / ("vantor-client-types-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "settings.json") << R"({"format": "vantor-settings", "version": 1, "startScene": "Stage"})";
    std::ofstream(dir / "scenes" / "Stage.scene.json") << R"({"format": "vantor-scene", "version": 1, "name": "Stage",
"objects": [
  {"id": 1, "name": "Root", "components": [{"type": "SceneRoot"}],
   "children": [
     {"id": 2, "name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "CameraManager"}]}
   ]}
]})";
    std::ostringstream out, err;
    std::vector<std::string> args{"run", "--content", dir.string(), "--frames", "3"};
    int code = PlayerCommand::Main(args, out, err, &pacing);
    fs::remove_all(dir);
    RoutineScheduler::Main().StopEverything();
    Time::UseManualClock();
    Console::SetEcho(true);
    EXPECT_EQ(code, 0) << err.str();
    // Three frames in 0.10 s are a thirtieth of a second each, in the manual clock's time, so the
    // text does not depend on the machine's speed.
    EXPECT_EQ(out.str(), "vantor: ran 3 frames in 0.10 s, scene Stage\n") << err.str();
}

}  // namespace
