/*
 * Builds the world each test runs in: a hand-driven clock, a fresh scene, a log kept in memory and
 * objects whose slots hold a controllable component. SetUp prepares the C++ side alone, and a test
 * that needs scripts calls StartLua afterwards. Eval then passes a chunk to that host and reads
 * the answer back through the Lua global r. TearDown undoes the process-wide settings, since the
 * clock, the console echo and the Lua host are reached through static calls and would outlive one
 * test.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/script/LuaFileUtils.h"
#include "engine/script/LuaLog.h"
#include "framework/log/Log.h"
#include "app/host/LuaHelper.h"
#include "support/CaptureLog.h"
#include "support/FakeServices.h"
#include "support/NullWorldPeers.h"
#include "world/BaseObject.h"
#include "world/LayerHelper.h"
#include "world/PosTriggerMgr.h"
#include "world/TileHelper.h"
#include "world/WorldTypes.h"

namespace worldtest {

using namespace vantor;
using namespace vantor::GameWorld;

// A slot component whose readiness the test (or a script) sets.
class TestComponent : public BaseComponent {
    VANTOR_OBJECT(TestComponent, BaseComponent)
public:
    // The slot is stored before DoInit, so initialization already runs with the final type.
    TestComponent(BaseObject* owner, ComponentType slot) : BaseComponent(owner) {
        type = slot;
        DoInit();
    }
    void SetReady(bool v) { isReady = v; }
    // Update, Reset and PrepareReuse replace the base behaviour with a count, so updating leaves
    // isReady as SetReady last put it.
    void Update() override { ++updates; }
    void Reset() override { ++resets; }
    void PrepareReuse() override { ++prepared; }
    // Unlike the other overrides this one goes on to the base, so the component is really shut
    // down as well as counted.
    void ShutDown() override {
        ++shutdowns;
        BaseComponent::ShutDown();
    }
    int updates = 0, resets = 0, prepared = 0, shutdowns = 0;
};

// Binary mode keeps line endings as stored. A file that can't be opened gives an empty string, not
// an error.
inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scene, the world's types, a captured log and (on request) a Lua host with the world bound.
class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        // Installed last, so the captured lines start after the scene has been created.
        CoreFoundation::Log::SetLogHandler(log);
    }
    void TearDown() override {
        // The host exists only in tests that called StartLua, hence the check.
        if (app::Lua::lua()) app::Lua::Shutdown();
        engine::TagManager::Reset();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }
    // The order matters: Prepare makes the host that the registrations use, and both the types and
    // the file reader must be in place before Initialize.
    void StartLua() {
        std::string base = ReadText(std::filesystem::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua");
        app::Lua::Prepare();
        app::LuaBinder::Bind();
        app::Lua::lua()->BeginModule("");
        // Naming BaseComponent as the parent lets scripts use inherited members on a
        // TestComponent, such as ServiceObject.
        app::Lua::lua()->BeginClass(TestComponent::StaticType(), &BaseComponent::StaticType());
        app::Lua::lua()->EndClass();
        // Stand-in for the scene module, which hands scripts the tile map and the triggers.
        for (auto [t, name] : {std::pair{&TileHelper::StaticType(), "TileHelper"},
                               std::pair{&PosTriggerMgr::StaticType(), "PosTriggerMgr"}}) {
            app::Lua::lua()->BeginClass(*t, nullptr, name);
            app::Lua::lua()->EndClass();
        }
        app::Lua::lua()->EndModule();
        // The text is captured by value because the reader is kept in a static and outlives this
        // call. Any other file name is answered with nullopt.
        app::Lua::FileReader = [base](const std::string& n) -> std::optional<std::string> {
            if (n == "VantorBase.lua") return base;
            return std::nullopt;
        };
        app::Lua::Initialize();
    }
    // Runs a chunk and returns the global `r` as text.
    std::string Eval(const std::string& code) {
        // Clearing r first keeps an earlier answer from leaking in, so code that sets nothing
        // yields "nil". The newline lets the code end in a Lua comment without swallowing the
        // conversion. The code must assign r as a global; a top-level local r would hide it.
        app::Lua::Execute("r = nil " + code + "\n r = tostring(r)");
        return app::Lua::lua()->GetTable("_G")->RawGet("r").AsString();
    }
    size_t Logged(const std::string& text) const {
        size_t n = 0;
        // Adds one per matching line, however often the text occurs within that line.
        for (auto& l : log->lines) n += l.find(text) != std::string::npos;
        return n;
    }
    // An object placed under "Objects/<type>" with the given slots filled.
    BaseObject* Made(const std::string& type = "npc", std::initializer_list<ComponentType> slots = {}) {
        BaseObject* o = BaseObject::New();
        o->TypeNameInPool = type;
        o->Initialize(0, 0, type, "obj", nullptr, nullptr);
        for (ComponentType s : slots) o->AttachComponent(BaseComponent::Create<TestComponent>(o, s));
        return o;
    }
    // The cast is unchecked: the slot must hold a TestComponent, as those filled by Made do.
    static TestComponent* Slot(BaseObject* o, ComponentType t) {
        return static_cast<TestComponent*>(o->GetComponent(t));
    }
    // A C++ ready callback standing in for a script one.
    static engine::CallablePtr Callback(std::function<void()> f) {
        // The argument is dropped, so f only learns that it was called. f is copied, and anything
        // it captures by reference must live as long as the callback.
        std::function<void(engine::Variant)> g = [f](engine::Variant) { f(); };
        return engine::VariantTraits<std::function<void(engine::Variant)>>::To(g).AsFunction();
    }

    // Members are built before SetUp and destroyed after TearDown, so the peers and services are
    // there for both.
    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    vantor::testing::NullWorldPeers peers;  // the registry's, as the client installs them
    vantor::testing::FakeAppServices appServices;  // the scene service persists the registry's nodes
};

}  // namespace worldtest
