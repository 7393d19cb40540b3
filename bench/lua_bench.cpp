// Script binding costs, each against a raw Lua C API reference in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/host/Lua.h"
#include "engine/EngineTypes.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaState.h"
#include "support/BenchTypes.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::app::Lua;

namespace {

// Measures what the host's binding layer adds to calls into Lua, to method calls out of Lua and to
// passing a Vector3 across. One lazily made Host owns the script state, the bound BenchUnit and
// the small script functions, and the benchmarks fetch it through host() before touching Lua.
// Calls into Lua are compared with bare protected calls, the bound method with a plain C function
// doing the same sum, and the vector with a table and with loose numbers. Since they share one
// state, each benchmark has to leave the Lua stack as it found it.
class BenchUnit : public Object {
    VANTOR_OBJECT(BenchUnit, Object)
public:
    int Add(int a, int b) { return a + b; }
};

}  // namespace

VANTOR_DEFINE_TYPE(BenchUnit, "BenchUnit")
void BenchUnit::Bind(ClassBuilder<BenchUnit>& b) { b.Method("Add", &BenchUnit::Add); }

namespace {

int RawAdd(lua_State* L) {
    // Arguments start at 2 because the script passes unit first, giving this function the same
    // three arguments that unit:Add(i, 1) passes.
    lua_Number a = luaL_checknumber(L, 2), b = luaL_checknumber(L, 3);
    lua_pushnumber(L, a + b);
    return 1;
}

struct Host {
    Host() {
        // Every file lookup comes back empty, so the scripts run here come from strings rather
        // than from disk.
        LuaFileUtils::Instance().SetReader(
            [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
        RegisterEngineTypes();
        RegisterTypes<BenchUnit>();
        Lua::Prepare();
        app::QVLuaState& S = *Lua::lua();
        S.BeginModule("");
        S.BeginClass(BenchUnit::StaticType(), &Object::StaticType());
        S.EndClass();
        S.RegFunction("RawAdd", RawAdd);
        S.EndModule();
        // The script gets the address of a member of this Host. It is constructed before this body
        // runs and destroyed after the destructor's body, so it is still there when Lua shuts
        // down.
        S.Push(Variant(&unit));
        lua_setglobal(S.L(), "unit");
        Lua::Execute(R"(
            function f(a, b, c) end
            function bound(n) local s = 0; for i = 1, n do s = s + unit:Add(i, 1) end; return s end
            function raw(n) local s = 0; for i = 1, n do s = s + RawAdd(unit, i, 1) end; return s end)");
    }
    ~Host() {
        Lua::Shutdown();
        LuaFileUtils::Instance() = LuaFileUtils();
    }
    BenchUnit unit;
};

// Made on first use, dropped at the end of main while the runtime still holds the script state.
std::unique_ptr<Host> gHost;

Host& host() {
    if (!gHost) gHost = std::make_unique<Host>();
    return *gHost;
}

void CallNoRet3_Host(benchmark::State& st) {
    host();
    auto f = Lua::GetFunction("f");
    // Built once, outside the loop, so the timing covers passing ready-made variants and not
    // making them.
    Variant args[] = {Variant(1), Variant(2.5), Variant(3)};
    for (auto _ : st) Lua::CallNoRet(f, Lua::Args(args));
}
BENCHMARK(CallNoRet3_Host);

// The same call with the arguments as plain numbers: each pushed by its static type.
void CallNoRet3_HostTyped(benchmark::State& st) {
    host();
    auto f = Lua::GetFunction("f");
    for (auto _ : st) Lua::CallNoRet(f, 1, 2.5, 3);
}
BENCHMARK(CallNoRet3_HostTyped);

void CallNoRet3_RawPcall(benchmark::State& st) {
    host();
    lua_State* L = Lua::lua()->L();
    lua_getglobal(L, "f");
    // luaL_ref pops the function and keeps it in the registry, so the loop fetches it by number
    // instead of looking up a global name.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2.5);
        lua_pushnumber(L, 3);
        // With no results requested, success leaves nothing behind; a failure leaves one error
        // message, which has to go or the stack would grow with each iteration.
        if (lua_pcall(L, 3, 0, 0)) lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(CallNoRet3_RawPcall);

// The same work written against the raw API: the traceback handler under the function (the host
// reports errors with a traceback), one protected call, the stack restored after it.
void CallNoRet3_RawPcallSameWork(benchmark::State& st) {
    host();
    lua_State* L = Lua::lua()->L();
    lua_getglobal(L, "f");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    Lua::lua()->PushErrorHandler();
    const int handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        const int top = lua_gettop(L);
        // The handler goes under the function, at top + 1, the index given to lua_pcall. With top
        // at 0 the handler is 1, the function 2 and the arguments 3 to 5.
        lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2.5);
        lua_pushnumber(L, 3);
        if (lua_pcall(L, 3, 0, top + 1)) benchmark::DoNotOptimize(lua_tostring(L, -1));
        // lua_pcall removes the function and its arguments but not the handler; this drops it
        // together with any error message.
        lua_settop(L, top);
    }
    // The state lives on for later benchmarks, so both registry slots are given back.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    luaL_unref(L, LUA_REGISTRYINDEX, handlerRef);
}
BENCHMARK(CallNoRet3_RawPcallSameWork);

void LoopCalls(benchmark::State& st, const char* fn) {
    host();
    lua_State* L = Lua::lua()->L();
    // One global lookup and one protected call are spread over 1000 inner calls, and items
    // processed counts those inner calls. Either script function returns 501500, the sum of i + 1
    // for i from 1 to 1000.
    const int n = 1000;
    for (auto _ : st) {
        lua_getglobal(L, fn);
        lua_pushnumber(L, n);
        if (lua_pcall(L, 1, 1, 0)) st.SkipWithError(lua_tostring(L, -1));
        // Success and failure both leave exactly one value. It is popped only after the error text
        // has been read, since Lua owns that string.
        lua_pop(L, 1);
    }
    st.SetItemsProcessed(st.iterations() * n);
}
void BoundMethodFromLua(benchmark::State& st) { LoopCalls(st, "bound"); }
void RawCFunctionFromLua(benchmark::State& st) { LoopCalls(st, "raw"); }
BENCHMARK(BoundMethodFromLua);
BENCHMARK(RawCFunctionFromLua);

void Vector3PushCheck_Userdata(benchmark::State& st) {
    host();
    LuaState& S = *Lua::lua();
    lua_State* L = S.L();
    Vector3 v(1, 2, 3), sum;
    for (auto _ : st) {
        S.PushVector3(v);
        sum += LuaState::CheckVector3(L, -1);
        lua_pop(L, 1);
    }
    // Keeps the running sum in use, so the compiler cannot discard the reads in the loop.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(Vector3PushCheck_Userdata);

// Reference: the same three floats as a plain Lua table {x, y, z}.
void Vector3PushCheck_RawTable(benchmark::State& st) {
    host();
    lua_State* L = Lua::lua()->L();
    Vector3 v(1, 2, 3), sum;
    for (auto _ : st) {
        // Room for three array entries is reserved up front, so the stores below do not have to
        // grow the table.
        lua_createtable(L, 3, 0);
        lua_pushnumber(L, v.x);
        lua_rawseti(L, -2, 1);
        lua_pushnumber(L, v.y);
        lua_rawseti(L, -2, 2);
        lua_pushnumber(L, v.z);
        lua_rawseti(L, -2, 3);
        Vector3 r;
        // Each push moves the table one slot down, hence -1, -2 and -3 for the same table.
        // Afterwards x is at -3, y at -2 and z at -1, and the pop of 4 takes the table too.
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        lua_rawgeti(L, -3, 3);
        r.x = float(lua_tonumber(L, -3));
        r.y = float(lua_tonumber(L, -2));
        r.z = float(lua_tonumber(L, -1));
        lua_pop(L, 4);
        sum += r;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(Vector3PushCheck_RawTable);

// Lower bound: three loose numbers on the stack.
void Vector3PushCheck_ThreeNumbers(benchmark::State& st) {
    host();
    lua_State* L = Lua::lua()->L();
    Vector3 v(1, 2, 3), sum;
    for (auto _ : st) {
        lua_pushnumber(L, v.x);
        lua_pushnumber(L, v.y);
        lua_pushnumber(L, v.z);
        sum += Vector3(float(lua_tonumber(L, -3)), float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1)));
        lua_pop(L, 3);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(Vector3PushCheck_ThreeNumbers);

}  // namespace

int main(int argc, char** argv) {
    vantor::benchsupport::BenchRuntime runtime;
    vantor::benchsupport::RegisterAllTypes();
    int code = vantor::benchsupport::RunBenchmarks(argc, argv);
    // As a global, the host would otherwise be destroyed after main returns, when runtime is
    // already gone. If no benchmark made one, this does nothing.
    gHost.reset();
    return code;
}
