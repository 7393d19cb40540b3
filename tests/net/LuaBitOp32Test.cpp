/*
 * Checks the script-side bit operations and LuaHelper's function lookup by running Lua source on
 * the one global state. The fixture prepares that state and registers BitOp32 before a test and
 * shuts it down after, and most results come back through the global r. Expected values are fixed
 * tables or the output of a Python process that computes the same random cases, so python3 must be
 * on the path. Two tests capture the console to read what a failed call logs.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "app/host/Lua.h"
#include "engine/runtime/Console.h"
#include "net/LuaBitOp32.h"
#include "app/host/LuaHelper.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::app::Lua;
using vantor::app::LuaHelper;
using vantor::net::LuaBitOp32;

namespace {

class ScriptBitOp : public ::testing::Test {
protected:
    // Prepare has to run first, because Init is given the state that Lua::lua() returns and
    // reports an exception for a different one.
    void SetUp() override {
        Lua::Prepare();
        LuaBitOp32::Init(*Lua::lua());
    }
    void TearDown() override {
        Lua::Shutdown();
    }
    // The text must be a single expression. tostring rounds numbers to 14 digits, so cases with
    // larger values compare inside Lua and expect "true".
    std::string Eval(const std::string& expr) {
        Lua::Execute("r = tostring(" + expr + ")");
        return Lua::lua()->GetTable("_G")->RawGet("r").AsString();
    }
    // The code may be several statements, as it runs in a function of its own. Without an error
    // the result is 'ok', otherwise the error value.
    std::string ErrorOf(const std::string& code) {
        Lua::Execute("local ok, e = pcall(function() " + code + " end); r = ok and 'ok' or e");
        return Lua::lua()->GetTable("_G")->RawGet("r").AsString();
    }
};

// Operands become signed 64-bit integers, with fractions cut toward zero: -5.9 gives -5. Shift
// counts wrap at 64, so LShift(1, 64) shifts by 0 and gives 1, and RShift keeps the sign. 2^63
// does not fit and becomes the largest integer, which as a double rounds back to 2^63, the value
// that 2^63 - 1 also has in Lua.
TEST_F(ScriptBitOp, OperationsOnSixtyFourBitsInLuaNumbers) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"BitOp32.And(12, 10)", "8"},
        {"BitOp32.Or(12, 10)", "14"},
        {"BitOp32.Not(0)", "-1"},
        {"BitOp32.And(-1, 255)", "255"},
        {"BitOp32.LShift(1, 52) == 2^52", "true"},
        {"BitOp32.LShift(1, 64)", "1"},
        {"BitOp32.RShift(-8, 1)", "-4"},
        {"BitOp32.And(5.9, 3)", "1"},
        {"BitOp32.And(-5.9, -1)", "-5"},
        {"BitOp32.And('12', 10)", "8"},
        {"BitOp32.Get(4, 2)", "true"},
        {"BitOp32.Get(4, 1)", "false"},
        {"BitOp32.Set(0, 52, true) == 2^52", "true"},
        {"BitOp32.Set(7, 1, false)", "5"},
        {"BitOp32.Or(2^63, 0) == 2^63 - 1", "true"},  // saturates
        {"BitOp32.LShift(1, 63) == -2^63", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;

    struct Bad {
        const char* code;
        const char* message;
    } bad[] = {
        {"BitOp32.And(1)", "lua_BitAnd:参数错误"},
        {"BitOp32.Or(1, {})", "lua_BitOr:参数错误"},
        {"BitOp32.Not()", "lua_BitNot:参数错误"},
        {"BitOp32.LShift(1, 2, 3)", "lua_BitLShift:参数错误"},
        {"BitOp32.RShift('x', 1)", "lua_BitRShift:参数错误"},
        {"BitOp32.Get(4, 53)", "lua_BitGet:参数错误, 操作数取值范围应为(0-52)"},
        {"BitOp32.Get(4, -1)", "lua_BitGet:参数错误, 操作数取值范围应为(0-52)"},
        {"BitOp32.Set(1, 2)", "lua_BitSet:参数错误"},
        {"BitOp32.Set(1, 60, true)", "lua_BitSet:参数错误, 操作数取值范围应为(0-52)"},
    };
    // The whole text is compared, so a script position in front of the message would fail the
    // test.
    for (auto& b : bad) EXPECT_EQ(ErrorOf(b.code), b.message) << b.code;
}

// Random 53-bit operands against Python's integers (an independent implementation).
TEST_F(ScriptBitOp, MatchesPythonIntegersOnRandomValues) {
    std::mt19937_64 rng(20261226);
    // Integers up to 2^53 in size are exact as doubles, so the literals lose nothing when Lua
    // parses them.
    std::uniform_int_distribution<int64_t> value(-(int64_t(1) << 53), int64_t(1) << 53);
    // Negative counts and counts past 64 are drawn on purpose. Python's % gives 0 to 63 here: -70
    // % 64 is 58.
    std::uniform_int_distribution<int> shift(-70, 140);
    std::ostringstream lua, py;
    // Python integers have no fixed width, so s keeps the low 64 bits and subtracts 2^64 when bit
    // 63 is set. float rounds the result as a Lua number would be, and repr prints enough digits
    // for strtod to restore it exactly.
    py << "M = (1 << 64) - 1\n"
          "def s(v):\n    v &= M\n    return v - (1 << 64) if v >> 63 else v\n"
          "def out(v):\n    print(repr(float(s(v))))\n";
    lua << "local t = {}\n";
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        int64_t a = value(rng), b = value(rng);
        int k = shift(rng);
        int bit = int(rng() % 53);
        switch (i % 7) {
            case 0:
                lua << "t[#t+1] = BitOp32.And(" << a << ", " << b << ")\n";
                py << "out(" << a << " & " << b << ")\n";
                break;
            case 1:
                lua << "t[#t+1] = BitOp32.Or(" << a << ", " << b << ")\n";
                py << "out(" << a << " | " << b << ")\n";
                break;
            case 2:
                lua << "t[#t+1] = BitOp32.Not(" << a << ")\n";
                py << "out(~" << a << ")\n";
                break;
            case 3:
                lua << "t[#t+1] = BitOp32.LShift(" << a << ", " << k << ")\n";
                py << "out(" << a << " << (" << k << " % 64))\n";
                break;
            case 4:
                lua << "t[#t+1] = BitOp32.RShift(" << a << ", " << k << ")\n";
                py << "out(" << a << " >> (" << k << " % 64))\n";
                break;
            case 5:
                lua << "t[#t+1] = BitOp32.Get(" << a << ", " << bit << ") and 1 or 0\n";
                py << "out((" << a << " >> " << bit << ") & 1)\n";
                break;
            case 6:
                // The low bit of b serves as the boolean argument.
                lua << "t[#t+1] = BitOp32.Set(" << a << ", " << bit << ", " << (b & 1 ? "true" : "false") << ")\n";
                py << "out(" << a << (b & 1 ? " | " : " & ~") << "(1 << " << bit << "))\n";
                break;
        }
    }
    lua << "result = t\n";
    std::string pyPath = ::testing::TempDir() + "bitop_reference_" + std::to_string(::getpid()) + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(pyPath) << py.str();
    FILE* p = popen(("python3 " + pyPath).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> want;
    char line[128];
    while (fgets(line, sizeof line, p)) want.push_back(std::strtod(line, nullptr));
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(want.size(), size_t(n));

    Lua::Execute(lua.str());
    Variant result = Lua::lua()->GetTable("_G")->RawGet("result");
    const VariantList& got = result.AsList();
    ASSERT_EQ(got.size(), size_t(n));
    // The index tells the operation: case 10 has 10 % 7 = 3, an LShift.
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i].AsNumber(), want[i]) << "case " << i;
}

TEST_F(ScriptBitOp, InitOnAnotherStateIsReported) {
    LuaState other;
    Console::StartCapture();
    LuaBitOp32::Init(other);
    auto log = Console::StopCapture();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "lua state not correct!");
    EXPECT_EQ(log[0].type, LogType::Exception);
}

TEST_F(ScriptBitOp, GetFuncCachesTheLastTable) {
    Lua::Execute("World = { Tick = function() return 1 end }");
    auto f = LuaHelper::GetFunc("World", "Tick");
    ASSERT_TRUE(f);
    // The cached table is used again: a replaced global is not looked up for the same name.
    Lua::Execute("Old = World; World = { Other = function() end }");
    // The global World has no Tick any more, so this can only be found in the first table, which
    // Old keeps reachable.
    EXPECT_TRUE(LuaHelper::GetFunc("World", "Tick"));
    EXPECT_EQ(LuaHelper::GetFunc("World", "Missing"), nullptr);
    Console::StartCapture();
    EXPECT_EQ(LuaHelper::GetFunc("Nowhere", "Tick"), nullptr);
    auto log = Console::StopCapture();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "GetFunc: 指定的Lua表不存在, Nowhere");
    EXPECT_TRUE(LuaHelper::GetFunc("World", "Tick"));  // the cache kept its entry
    // After the state is replaced the stale table is not used.
    Lua::Shutdown();
    // TearDown shuts down this second state.
    Lua::Prepare();
    Lua::Execute("World = { Tick = function() end }");
    EXPECT_TRUE(LuaHelper::GetFunc("World", "Tick"));
}

}  // namespace
