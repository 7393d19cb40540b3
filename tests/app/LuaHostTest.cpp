/*
 * Tests the Lua host from start-up to shutdown: scripts loaded through the reader, calls in both
 * directions, results, errors and log output. The LuaHost fixture binds the types, adds Turret and
 * serves scripts from a map in memory, which a test fills before it loads them. Tests of the life
 * cycle and the binder drive the host themselves, because they look at it before Prepare, after
 * Shutdown or during Bind. Several tests also check that the Lua stack is empty after a call that
 * failed, since a leftover value would disturb later calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "app/AppStates.h"
#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "app/host/LuaLooper.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/script/LuaGuard.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/FrameworkStates.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::app::Lua;
using vantor::app::LuaBinder;

namespace {

// A scripted class with overloads, out parameters and a callback.
class Turret : public Object {
    VANTOR_OBJECT(Turret, Object)
public:
    int ammo = 3;
    std::function<void(int, const std::string&)> onShot;
    int Shoot() { return Shoot(1); }
    int Shoot(int n) {
        ammo -= n;
        // Called after the subtraction, so the callback gets what is left: with 10 rounds,
        // Shoot(2) reports 8.
        if (onShot) onShot(ammo, "bang");
        return ammo;
    }
    // The two reference parameters come back to a script as further results after the bool. For
    // (0, 3, 4) it receives true, a direction with z = 0.8, and 5.
    bool Aim(Vector3 at, Vector3& dir, float& dist) {
        dist = at.magnitude();
        dir = at / dist;
        return dist > 0;
    }
};

// Back into the script's `again`, through the host's fast call.
int CallAgain(lua_State*) {
    Lua::CallNoRet("again");
    // Tells Lua that no results were pushed.
    return 0;
}

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

VANTOR_DEFINE_TYPE(Turret, "Turret")
void Turret::Bind(ClassBuilder<Turret>& b) {
    // The casts choose one overload each, since the plain address of Shoot would be ambiguous.
    // Both are bound under one name, and the arguments of the script's call decide between them.
    b.Field("ammo", &Turret::ammo)
        .Field("onShot", &Turret::onShot, PropNone)
        .Method("Shoot", static_cast<int (Turret::*)()>(&Turret::Shoot))
        .Method("Shoot", static_cast<int (Turret::*)(int)>(&Turret::Shoot))
        .Method("Aim", &Turret::Aim);
}

VANTOR_TEST_TYPES(Turret);

namespace {

class LuaHost : public ::testing::Test {
protected:
    void SetUp() override {
        files["VantorBase.lua"] =
            ReadText(std::filesystem::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua");
        // The calling order the game application keeps.
        Lua::Prepare();
        // Bind needs the state that Prepare creates. It returns script text that is run at the end
        // of SetUp, after Initialize has loaded the base script.
        std::string text = LuaBinder::Bind();
        EXPECT_EQ(text, "");
        Lua::lua()->BeginModule("");
        // Object is given as the base type. The class is opened inside the module, so it has to be
        // closed before the module is.
        Lua::lua()->BeginClass(Turret::StaticType(), &Object::StaticType());
        Lua::lua()->EndClass();
        Lua::lua()->EndModule();
        // The map is searched at each request, so a test can add files after SetUp. Names arrive
        // as paths with a suffix: require 'game.weapons' asks for game/weapons.lua.
        Lua::FileReader = [this](const std::string& n) -> std::optional<std::string> {
            auto it = files.find(n);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
        Lua::Initialize();
        Lua::Execute(text);
    }
    void TearDown() override { Lua::Shutdown(); }
    std::map<std::string, std::string> files;
};

TEST_F(LuaHost, MainRunsThroughTheReaderWithRequireClassesAndBoundTypes) {
    // Gun has neither Describe nor made of its own, so the method has to come from the base class
    // and the field from the base constructor. Start puts its six values in one table, because
    // that is the form in which Call takes results.
    files["Main.lua"] = R"(
        local Weapons = require 'game.weapons'
        local Gun = class(Weapons.Base)
        function Gun:ctor(t) self.turret = t end
        function Gun:Fire() return self.turret:Shoot(2) end
        shots = {}
        function Start(t)
            local g = Gun.New(t)
            t.onShot = function(left, what) shots[#shots + 1] = what .. left end
            local ok, dir, dist = t:Aim(Vector3.New(0, 3, 4))
            return { g:Fire(), g:Describe(), ok, dir.z, dist, g.made }
        end)";
    files["game/weapons.lua"] = R"(
        local M = {}
        M.Base = class()
        function M.Base:ctor(t) self.made = 'base' end
        function M.Base:Describe() return 'weapon' end
        return M)";
    ASSERT_TRUE(Lua::Load("Main"));
    Turret t;
    t.ammo = 10;
    // The turret is passed by pointer, so the script works on this object and its shot shows in
    // t.ammo afterwards: 10 - 2 = 8.
    Variant r = Lua::Call(Lua::GetFunction("Start"), {Variant(&t)});
    const VariantList& list = r.AsList();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].AsInt(), 8);
    EXPECT_EQ(list[1].AsString(), "weapon");
    EXPECT_TRUE(list[2].AsBool());
    // The length of (0, 3, 4) is 5, so z is 4 / 5. The tolerance allows for float rounding.
    EXPECT_NEAR(list[3].AsNumber(), 0.8, 1e-6);
    EXPECT_NEAR(list[4].AsNumber(), 5.0, 1e-6);
    EXPECT_EQ(list[5].AsString(), "base");
    EXPECT_EQ(t.ammo, 8);
    EXPECT_THROW(Lua::Call<std::string>("tostring", {Variant(1)}), app::InvalidCastError);  // a bare result
}

TEST_F(LuaHost, ScriptsDriveGameObjectsAndTransforms) {
    // SetParent gets false, and the local position is set afterwards, so pos counts from the
    // parent and not from the world origin.
    files["Main.lua"] = R"(
        local Spawner = class()
        function Spawner:ctor(name) self.root = GameObject.Create(name) end
        function Spawner:Spawn(name, pos)
            local go = GameObject.Create(name)
            go.transform:SetParent(self.root.transform, false)
            go.transform.localPosition = pos
            return go
        end
        function Run()
            local s = Spawner.New('root')
            s.root.transform.position = Vector3.New(10, 0, 0)
            local a = s:Spawn('a', Vector3.New(1, 2, 3))
            a:SetActive(false)
            return { a.transform.position, a.activeSelf, s.root.transform.childCount, a.transform.parent == s.root.transform }
        end)";
    ASSERT_TRUE(Lua::Load("Main"));
    Variant r = Lua::Call(Lua::GetFunction("Run"), {});
    const VariantList& l = r.AsList();
    ASSERT_EQ(l.size(), 4u);
    // The parent stands at (10, 0, 0) and the child at (1, 2, 3) within it, which adds up to (11,
    // 2, 3).
    EXPECT_EQ(l[0].AsVector3(), Vector3(11, 2, 3));
    EXPECT_FALSE(l[1].AsBool());
    EXPECT_EQ(l[2].AsInt(), 1);
    EXPECT_TRUE(l[3].AsBool());
    GameObject* root = GameObject::Find("root");
    ASSERT_NE(root, nullptr);
    // The child was made inactive by the script, and the search through its parent still finds it.
    Transform* at = root->transform()->Find("a");
    ASSERT_NE(at, nullptr);
    GameObject* a = at->gameObject();
    EXPECT_EQ(at->localPosition(), Vector3(1, 2, 3));
    // A destroyed node is seen as invalid by the scripts that still hold it.
    Lua::Execute("held = GameObject.Find('root').transform:Find('a')");
    DestroyImmediate(a);
    // Reading a member of the destroyed node raises an error in the script, which pcall turns into
    // false.
    Lua::Execute("assert(IsNull(held)); assert(not pcall(function() return held.name end))");
}

TEST_F(LuaHost, CallAndCallNoRetPassZeroToNineArguments) {
    // select('#') gives the number of arguments passed, so a lost or surplus one shows in last and
    // a wrong value shows in the sum.
    Lua::Execute(R"(
        function count(...) last = select('#', ...); local s = 0
            for i = 1, last do s = s + select(i, ...) end; total = s; return { last, s } end)");
    for (int n = 0; n <= 9; ++n) {
        std::vector<Variant> args;
        for (int i = 1; i <= n; ++i) args.emplace_back(i);
        // Args wraps a list whose length is known only at run time, so one loop can cover every
        // count.
        Variant r = Lua::Call(Lua::GetFunction("count"), Lua::Args(args));
        ASSERT_EQ(r.AsList().size(), 2u) << n;
        EXPECT_EQ(r.AsList()[0].AsInt(), n);
        // The arguments are 1 to n, so the sum is 0 for no arguments and 45 for nine.
        EXPECT_EQ(r.AsList()[1].AsInt(), n * (n + 1) / 2);
        // Without this reset, a CallNoRet that did nothing would still pass on the total left by
        // the Call above.
        Lua::Execute("total = -1");
        Lua::CallNoRet("count", Lua::Args(args));
        EXPECT_EQ(Lua::lua()->GetTable("_G")->RawGet("total").AsInt(), n * (n + 1) / 2);
    }
}

// Arguments passed by their static type reach the script as the same call with Variants does
// them, numbers straight and every other kind through the conversion; the failures are alike.
TEST_F(LuaHost, TypedCallNoRetPushesAsTheVariantForm) {
    // Writes each argument as its type and value, so a number that arrived as a string would show.
    // Userdata is written as its type alone, since the printed form could differ between two equal
    // objects.
    Lua::Execute(R"(
        function record(...) local t = {}
            for i = 1, select('#', ...) do local v = select(i, ...)
                t[i] = type(v) == 'userdata' and 'userdata' or type(v) .. ':' .. tostring(v) end
            seen = table.concat(t, ' ') end
        function boom(x) error('kaput ' .. x) end)");
    auto seen = [] { return Lua::lua()->GetTable("_G")->RawGet("seen").AsString(); };
    auto record = Lua::GetFunction("record");
    // Up to 2^53 a double holds each integer exactly. The limit is on size, not on whether the
    // value fits: 2^54, used below, is itself exact as a double and is still refused.
    const int64_t exact = int64_t(1) << 53;
    Lua::CallNoRet(record, 7, -exact, 4000000000u, 2.5f, -0.125, true, "text", std::string("s"), Vector3(1, 2, 3));
    // Copied now, because the boxed call below overwrites the script's global.
    const std::string typed = seen();
    Lua::CallNoRet(record, {Variant(7), Variant(-exact), Variant(4000000000u), Variant(2.5f), Variant(-0.125),
                            Variant(true), Variant("text"), Variant(std::string("s")), Variant(Vector3(1, 2, 3))});
    EXPECT_EQ(typed, seen());
    EXPECT_EQ(typed.substr(0, 9), "number:7 ");
    // With no arguments the joined text is empty, which also shows that the function ran and
    // replaced the earlier text.
    Lua::CallNoRet(record);
    EXPECT_EQ(seen(), "");

    // An integer beyond 2^53 raises before the call, as its Variant does, and the stack is kept.
    EXPECT_THROW(Lua::CallNoRet(record, 1, exact * 2), vantor::ArgumentError);
    EXPECT_EQ(lua_gettop(Lua::lua()->L()), 0);
    try {
        Lua::CallNoRet(Lua::GetFunction("boom"), 3);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("kaput 3"), std::string::npos);
        // luaMessage holds the script's own error text, while what() also carries the traceback.
        EXPECT_NE(std::string(e.what()).find("stack traceback"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(Lua::lua()->L()), 0);
    // The depth counter has to come back to zero after an error too, or failed calls would use up
    // the nesting limit.
    EXPECT_EQ(Lua::lua()->hostCallDepth(), 0);
    Lua::CallNoRet(engine::LuaFunctionPtr(), 1, 2.5);  // nothing to call: nothing happens
}

// The host's fast call counts as a nested call too: a script recursing through it ends as a
// script error, not as an overflow of the C stack.
TEST_F(LuaHost, CallNoRetRecursingThroughTheHostIsAStackOverflow) {
    // Closes the circle: CallNoRet runs again, again calls Again, and Again enters CallNoRet once
    // more. Each round adds one host call.
    lua_register(Lua::lua()->L(), "Again", engine::LuaGuard<CallAgain>);
    Lua::Execute("depth = 0; function again() depth = depth + 1; Again() end");
    try {
        Lua::CallNoRet("again");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("stack overflow"), std::string::npos) << e.luaMessage();
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    // The script adds one per round it enters. The call that goes past the limit fails before its
    // script runs, so the count stops exactly at the limit.
    EXPECT_EQ(Lua::lua()->GetTable("_G")->RawGet("depth").AsInt(), engine::LuaState::kMaxHostCallDepth);
    // The error passed through every nested level, and each one gave back its depth and its stack
    // slots.
    EXPECT_EQ(Lua::lua()->hostCallDepth(), 0);
    EXPECT_EQ(lua_gettop(Lua::lua()->L()), 0);
}

TEST_F(LuaHost, CallResultsFollowTheTableConvention) {
    // The functions cover the kinds of result: nothing, a table with one or several values, a bare
    // value and an error. The sum in calls shows at the end which calls really ran.
    Lua::Execute(R"(
        calls = 0
        function none() calls = calls + 1 end
        function one() return { true } end
        function three() return { 1, 'two', 3.5 } end
        function bare() return true end
        function boom() error('kaput') end
        T = { f = function(x) calls = calls + x end })");
    EXPECT_TRUE(Lua::Call(Lua::GetFunction("none"), {}).IsNil());
    // A bool has no null to stand for a missing result, so the typed call raises.
    EXPECT_THROW(Lua::Call<bool>("none"), NullReferenceError);
    EXPECT_EQ(Lua::Call<std::string>("none"), "");  // a reference type: null is not an error
    EXPECT_EQ(Lua::Call<bool>("one"), true);
    EXPECT_EQ(Lua::Call(Lua::GetFunction("three"), {}).AsList().size(), 3u);
    // A result has to be a table or nothing, even when no type is asked for.
    EXPECT_THROW(Lua::Call(Lua::GetFunction("bare"), {}), app::InvalidCastError);
    // The table holds true, and a bool is not converted to an int.
    EXPECT_THROW(Lua::Call<int>("one"), app::InvalidCastError);
    EXPECT_EQ(Lua::Call<std::shared_ptr<VariantList>>("none"), nullptr);  // reference type: null stays null
    try {
        Lua::CallNoRet("boom");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("kaput"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("stack traceback"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(Lua::lua()->L()), 0);
    // An argument that cannot be pushed raises before the call and leaves the stack as it was.
    EXPECT_THROW(Lua::CallNoRet("none", {Variant(1), Variant(int64_t(1) << 60)}), vantor::ArgumentError);
    EXPECT_EQ(lua_gettop(Lua::lua()->L()), 0);

    // Capture starts here, so the log holds just the messages of the calls that follow.
    Console::StartCapture();
    // One more than the nine arguments allowed. Both forms log an error and skip the call, and
    // Call then gives nil.
    std::vector<Variant> ten(10, Variant(1));
    EXPECT_TRUE(Lua::Call(Lua::GetFunction("none"), Lua::Args(ten)).IsNil());
    Lua::CallNoRet("none", Lua::Args(ten));
    Lua::CallNoRet("undefinedFunction");
    Lua::CallNoRet(Lua::lua()->GetTable("T"), "f", {Variant(5)});
    // Unlike an unknown global name, a function missing from a table is passed over without a
    // message, which is why three entries are expected below.
    Lua::CallNoRet(Lua::lua()->GetTable("T"), "missing", {});
    // A table made by `class` finds inherited methods through its metatable.
    Lua::Execute("local A = class(); function A.Hit(n) calls = calls + n end; Obj = class(A).New()");
    // The call passes the arguments alone, without the table as self, so n is 100.
    Lua::CallNoRet(Lua::lua()->GetTable("Obj"), "Hit", {Variant(100)});
    auto log = Console::StopCapture();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].message, "Call max args count max <= 9");
    EXPECT_EQ(log[0].type, LogType::Error);
    EXPECT_EQ(log[1].message, "CallNoRet max args count max <= 9");
    EXPECT_EQ(log[2].message, "Lua function undefinedFunction not exists");
    EXPECT_EQ(log[2].type, LogType::Log);
    Lua::Execute(
        "assert(calls == 4 + 5 + 100)");  // four calls of none, T.f(5), Obj.Hit(100); the ten-argument calls never ran
}

TEST_F(LuaHost, ClassSupportRunsConstructorsBaseFirstAndCopiesInheritedMethods) {
    // An inherited method is copied the first time it is looked up. b:Name() keeps 'a' after
    // A.Name is replaced, while an object of A itself sees 'changed'. The copy is not stored in
    // B's own table, so rawget finds nothing there. The class made from B has no constructor, yet
    // B's still runs and sets field to 2.
    Lua::Execute(R"(
        order = {}
        A = class()
        function A:ctor(x) order[#order + 1] = 'A' .. x end
        function A:Name() return 'a' end
        B = class(A)
        function B:ctor(x) order[#order + 1] = 'B' .. x; self.field = x end
        local b = B.New(7)
        assert(table.concat(order, ',') == 'A7,B7')
        assert(b:Name() == 'a')
        assert(rawget(B, 'Name') == nil and rawget(B, 'field') == nil)
        function A:Name() return 'changed' end
        assert(b:Name() == 'a' and A.New(1):Name() == 'changed')
        assert(B.super == A and A.super == nil and type(B.ctor) == 'function')
        local c = class(B).New(2)
        assert(c:Name() == 'a' and c.field == 2)
    )");
}

TEST_F(LuaHost, ReaderIsTheOnlySourceAndErrorsCarryTheLuaMessage) {
    auto dir = std::filesystem::path(::testing::TempDir()) / ("vantor_lua_host_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "OnDisk.lua") << "onDisk = true";
    // The file exists in a registered search folder, so the two failures below show that the host
    // asks its reader and does not fall back to the disk.
    Lua::lua()->AddSearchPath(dir.string());
    EXPECT_THROW(Lua::Load("OnDisk"), LuaException);
    EXPECT_THROW(Lua::Execute("require 'OnDisk'"), LuaException);
    // A search path has to be absolute.
    EXPECT_THROW(Lua::lua()->AddSearchPath("relative/path"), ArgumentError);
    // A syntax error, so loading fails before anything runs, and the message names the file and
    // line.
    files["Broken.lua"] = "x = = 1";
    try {
        Lua::Load("Broken");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("Broken.lua:1:"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(LuaHost, BindRegistersEntriesAndLoggerRoutesSeverities) {
    Lua::Execute(R"(
        assert(type(Util) == 'table' and type(LogEx) == 'table' and type(Debug) == 'table')
        assert(Vector3.New(1, 2, 3).y == 2 and Object ~= nil)
        local cb = System_Action_int(function(v) end)
        assert(cb ~= nil)
    )");
    // Marks each message with the method that received it, so a single list checks both the
    // routing and the order.
    struct Capture : CoreFoundation::ILogHandler {
        std::vector<std::string> got;
        void Info(const std::string& m, uint32_t) override { got.push_back("info:" + m); }
        void Warning(const std::string& m) override { got.push_back("warn:" + m); }
        void Error(const std::string& m) override { got.push_back("error:" + m); }
        void Exception(const std::exception& e) override { got.push_back(std::string("exception:") + e.what()); }
    };
    auto cap = std::make_shared<Capture>();
    CoreFoundation::Log::SetLogHandler(cap);
    Lua::LuaLogger logger;
    logger.Log("e", LogType::Error);
    logger.Log("w", LogType::Warning);
    logger.Log("l", LogType::Log);
    // Assert and Exception both arrive through the handler's Exception method, with the message as
    // the text of the exception.
    logger.Log("a", LogType::Assert);
    logger.Log("x", LogType::Exception);
    // A script's print goes the same way and arrives as info.
    Lua::Execute("print('from script')");
    EXPECT_EQ(cap->got, (std::vector<std::string>{"error:e", "warn:w", "info:l", "exception:a", "exception:x",
                                                  "info:from script"}));
}

TEST_F(LuaHost, LooperRegistersItselfAndFrameworkEntriesAreBound) {
    GameObject* app = GameObject::Create("App");
    auto* looper = app->AddComponent<app::LuaLooper>();
    EXPECT_EQ(app::LuaLooper::Instance(), looper);
    // Destroying the game object destroys its looper as well, which withdraws itself as the
    // instance.
    DestroyImmediate(app);
    EXPECT_EQ(app::LuaLooper::Instance(), nullptr);
    Lua::Execute(R"(
        assert(type(LogEx.Error) == 'function' and Launcher ~= nil and PlatformSetting ~= nil)
        assert(SingletonComponent_CoreFoundation_Launcher ~= nil)
    )");
}

TEST(LuaHostLifecycle, ShutdownIsIdempotentAndPrepareUsesNoDefaultFolders) {
    Lua::Shutdown();  // before Prepare: nothing
    EXPECT_EQ(Lua::lua(), nullptr);
    Lua::searchPathList() = {"/tmp"};
    // A folder that must not turn up: after Prepare the search list has to hold just the path set
    // on the host.
    LuaFileUtils::Instance().defaultSearchPaths = {"/opt/default-scripts"};
    Lua::Prepare();
    EXPECT_FALSE(LuaFileUtils::Instance().beZip);  // put back as it was
    EXPECT_EQ(LuaFileUtils::Instance().searchPaths(), std::vector<std::string>{"/tmp"});
    EXPECT_NE(Lua::lua()->GetL(), 0);
    Lua::Shutdown();
    // The second call finds no interpreter and has nothing to do.
    Lua::Shutdown();
    EXPECT_EQ(Lua::lua(), nullptr);
    // The list outlives Shutdown, so it is emptied by hand to keep it from the steps and tests
    // that follow.
    Lua::searchPathList().clear();
    // A reader without the base script: Initialize runs the client's built-in one.
    Lua::Prepare();
    Lua::FileReader = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_NO_THROW(Lua::Initialize());
    Lua::lua()->DoString("assert(type(vantor.traceback) == 'function')");
    Lua::FileReader = nullptr;
    Lua::Shutdown();
    // A relative folder makes Prepare throw, and the Shutdown after it clears whatever had been
    // set up by then.
    Lua::searchPathList() = {"not/full"};
    EXPECT_THROW(Lua::Prepare(), ArgumentError);
    Lua::Shutdown();
    Lua::searchPathList().clear();
}

TEST(LuaHostLifecycle, DroppingTheRuntimeClosesItsInterpreter) {
    // Set on the outer host, to show that the inner runtime neither sees this list nor changes it.
    Lua::searchPathList() = {"/tmp"};
    // Declared outside the block so that the reference outlives the interpreter it came from.
    engine::LuaFunctionPtr kept;
    {
        // From here to the end of the block, the static Lua calls work on this runtime's host. Its
        // destructor gives the outer one back.
        Runtime inner{CoreFoundation::FrameworkStates(), app::AppStates()};
        EXPECT_TRUE(Lua::searchPathList().empty());  // a fresh host
        Lua::Prepare();
        Lua::Execute("function f() return 1 end");
        kept = Lua::GetFunction("f");
        Lua::FileReader = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        // Alive at this point, so the dead reading after the block comes from the runtime's end.
        ASSERT_TRUE(kept && kept->IsAlive());
    }
    // Closed when its runtime cleared: the reference it handed out reads as dead, the hook it
    // was given is gone, and the outer host is as it was.
    EXPECT_FALSE(kept->IsAlive());
    // Calling it raises, whichever form passes the arguments.
    auto failure = [](auto&& call) {
        try {
            call();
        } catch (const vantor::Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string boxed = failure([&] { Lua::CallNoRet(kept, {Variant(1), Variant(2.5)}); });
    EXPECT_NE(boxed, "no error");
    // The typed form has to fail with the same text as the boxed one.
    EXPECT_EQ(boxed, failure([&] { Lua::CallNoRet(kept, 1, 2.5); }));
    EXPECT_FALSE(Lua::FileReader);
    EXPECT_EQ(Lua::MainState(), nullptr);
    EXPECT_EQ(Lua::lua(), nullptr);
    EXPECT_EQ(Lua::searchPathList(), std::vector<std::string>{"/tmp"});
    Lua::searchPathList().clear();
}

}  // namespace

namespace {

// Every name of the binder's lists that start-up did not register is reported by name, all in
// one debug-level line; the registered ones are bound without a word.
TEST(LuaAutoBinder, LogsEveryNameItCannotResolve) {
    auto lines = std::make_shared<testsupport::CaptureLog>();
    // Installed before Bind, because the report is written while the names are being bound.
    CoreFoundation::Log::SetLogHandler(lines);
    Lua::Prepare();
    LuaBinder::Bind();
    Lua::Shutdown();
    std::vector<std::string> reports;
    for (auto& l : lines->lines)
        if (l.find("LuaAutoBinder: ") != std::string::npos) reports.push_back(l);
    // One report for the whole run, however many names are missing.
    ASSERT_EQ(reports.size(), 1u);
    const std::string& line = reports[0];
    EXPECT_EQ(line.rfind("I:LuaAutoBinder: ", 0), 0u) << line;
    EXPECT_NE(line.find(" names are not registered (parts not built yet); not bound: "), std::string::npos) << line;
    // A name counts when a comma follows it or when it ends the line, as the last one does. The
    // kind in front is part of the match, since one list has plain and preloaded classes.
    auto has = [&](const std::string& m) { return line.find(m + ",") != std::string::npos || line.ends_with(m); };
    EXPECT_TRUE(has("class 'Rigidbody'"));
    EXPECT_TRUE(has("class 'UIPanel'"));
    EXPECT_TRUE(has("library 'AudioManagerProxy'"));
    EXPECT_TRUE(has("enumeration 'BodyPoint'"));
    EXPECT_TRUE(has("preloaded class 'CharacterController'"));
    EXPECT_FALSE(has("preloaded class 'BoxCollider'"));  // the engine's colliders exist
    for (const char* bound :
         {"class 'GameObject'", "class 'Launcher'", "class 'JoystickData'", "library 'LogEx'", "library 'InputHandler'",
          "enumeration 'Space'", "enumeration 'RuntimePlatform'", "enumeration 'LoadSceneMode'"})
        EXPECT_FALSE(has(bound)) << bound;
    // The number of names follows the prefix directly, and stoi stops at the space after it.
    EXPECT_GT(std::stoi(line.substr(std::string("I:LuaAutoBinder: ").size())), 100);
}

}  // namespace
