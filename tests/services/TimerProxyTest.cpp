/*
 * Drives the TimerProxy table from Lua and checks ids, firing times, error texts and limits. SetUp
 * starts the interpreter and registers a callback that appends every firing to the script global
 * `fired` as its two arguments joined by a colon. A test then adds timers through Eval, moves the
 * manual clock with Tick, which also runs the timer managers, and reads the list back with Fired.
 * State that must outlast one Eval or Execute is kept in Lua globals, because a local ends with
 * its chunk.
 */
#include "ServicesFixture.h"

namespace servicestest {
namespace {

class TimerProxyTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        StartScriptHost();
        // This needs the interpreter that StartScriptHost has just created. A test may register
        // another callback, after which `fired` stays empty.
        app::Lua::Execute(
            "fired = {} TimerProxy.SetLuaFuncOnTimer(function(a, b) fired[#fired + 1] = a .. ':' .. b end)");
    }
    // An empty list joins to an empty string, so "" means that nothing has fired yet.
    std::string Fired() { return Eval("r = table.concat(fired, ',')"); }
};

TEST_F(TimerProxyTest, IdsStartAtTwoAndOneShotFiresOnceAtTheTruncatedDelay) {
    EXPECT_EQ(Eval("local a, b = TimerProxy.AddTimer(250.9, false) r = a .. ',' .. b"), "2,2");
    EXPECT_EQ(Eval("local a, b = TimerProxy.AddTimer(1000, false, 0) r = a .. ',' .. b"), "3,3");
    // The delay 250.9 is cut to 250 ms: at 249 ms nothing is due, and one more millisecond fires
    // timer 2. The 1000 ms timer comes due during the last tick, which ends at 1250 ms.
    Tick(0.249);
    EXPECT_EQ(Fired(), "");
    Tick(0.001);
    EXPECT_EQ(Fired(), "2:2");
    Tick(1.0);
    EXPECT_EQ(Fired(), "2:2,3:3");
    // A fired one-shot timer is gone: removing it names its id in hexadecimal.
    EXPECT_EQ(Eval("r = TimerProxy.RemoveTimer(2)"), "DeleteTimer Error : timer:0x2");
}

TEST_F(TimerProxyTest, RepeatingTimerRemovedFromItsOwnCallback) {
    app::Lua::Execute(R"(
        count = 0
        TimerProxy.SetLuaFuncOnTimer(function(id)
            count = count + 1
            if count == 3 then removeResult = TimerProxy.RemoveTimer(id) end
        end)
        rep = TimerProxy.AddTimer(100, true))");
    // Ten ticks of 100 ms would allow ten firings, so a count of 3 shows that the removal made
    // inside the third callback took effect.
    for (int i = 0; i < 10; ++i) Tick(0.1);
    EXPECT_EQ(Eval("r = count"), "3");
    EXPECT_EQ(Eval("r = removeResult"), "nil");  // removed without an error text
    // The timer is already gone, so a second removal reports its id. Lua formats the expected id
    // in hexadecimal to match the message.
    EXPECT_EQ(Eval("r = TimerProxy.RemoveTimer(rep)"),
              "DeleteTimer Error : timer:0x" + Eval("r = string.format('%x', rep)"));
}

TEST_F(TimerProxyTest, WrongKindLeavesTheTimerRunning) {
    // The timer is added without a kind but looked up under kind 1, where it is not found. The
    // failed removal must leave it alive to fire at 100 ms.
    EXPECT_EQ(Eval("id = TimerProxy.AddTimer(100, false) r = TimerProxy.RemoveTimer(id, 1)"),
              "DeleteTimer Error : timer:0x2");
    Tick(0.1);
    EXPECT_EQ(Fired(), "2:2");
}

TEST_F(TimerProxyTest, BadArgumentsReturnTheirErrorTexts) {
    struct Case {
        const char* call;
        const char* result;  // the results joined with '|'
    } cases[] = {
        {"TimerProxy.AddTimer(1)", "nil|lua_AddTimer:参数数量错误"},
        {"TimerProxy.AddTimer(1, true, 0, 0)", "nil|lua_AddTimer:参数数量错误"},
        {"TimerProxy.AddTimer('x', true)", "nil|lua_AddTimer:参数类型错误"},
        {"TimerProxy.AddTimer(1, 1)", "nil|lua_AddTimer:参数类型错误"},
        {"TimerProxy.AddTimer(1, true, 7)", "nil|lua_AddTimer:参数类型错误"},
        {"TimerProxy.RemoveTimer()", "lua_RemoveTimer:参数数量错误|nil"},
        {"TimerProxy.RemoveTimer('x')", "lua_RemoveTimer:参数类型错误|nil"},
        {"TimerProxy.RemoveTimer(99)", "DeleteTimer Error : timer:0x63|nil"},
        {"TimerProxy.SetTimerGameObject('x', 0, 0)", "lua_SetTimerGameObject:参数类型错误|nil"},
        {"TimerProxy.SetTimerGameObject(26, 0, 0)", "SetTimerGameObject Error : timer:0x1a|nil"},
        {"TimerProxy.SetTimeScale(1)", "nil|lua_SetTimeScale:参数数量错误"},
        {"TimerProxy.SetTimeScale(1, 'x')", "nil|lua_SetTimeScale:参数类型错误"},
        {"TimerProxy.GetTimeScale()", "nil|lua_GetTimeScale:参数数量错误"},
        {"TimerProxy.GetTimeScale({})", "nil|lua_GetTimeScale:参数类型错误"},
        {"TimerProxy.GetTick()", "nil|lua_GetTick:参数数量错误"},
        {"TimerProxy.GetTick(true)", "nil|lua_GetTick:参数类型错误"},
        {"TimerProxy.GetTimeScale(1)", "1|nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Both results are joined so that their positions are checked too: AddTimer gives nil and
        // then the text, while RemoveTimer gives the text first. Ids appear in hexadecimal, so 99
        // reads 0x63 and 26 reads 0x1a.
        EXPECT_EQ(Eval(std::string("local a, b = ") + c.call + " r = tostring(a) .. '|' .. tostring(b)"), c.result);
    }
    // Raised errors: a callback that is not a function, a wrong argument count for SetTimerGameObject.
    EXPECT_EQ(Eval("r = pcall(TimerProxy.SetLuaFuncOnTimer, 5)"), "false");
    EXPECT_EQ(Eval("r = pcall(TimerProxy.SetTimerGameObject, 2)"), "false");
}

TEST_F(TimerProxyTest, TimeScaleAndTickPerKind) {
    EXPECT_EQ(Eval("TimerProxy.SetTimeScale(1, 2.5) r = TimerProxy.GetTimeScale(1)"), "2.5");
    app::Lua::Execute("t0 = TimerProxy.GetTick(0)");
    // 1.5 s is 1500 ms, and 1500 times the float nearest 0.001 is about 1.50000007. The closest
    // float to that prints as 1.5000001192093, hence the odd digits expected below.
    Tick(1.5);
    // Milliseconds times 0.001 in single precision.
    EXPECT_EQ(Eval("r = TimerProxy.GetTick(0) - t0"), "1.5000001192093");
}

TEST_F(TimerProxyTest, KindsAreTruncatedAndThoseWithoutAManagerAreTypeErrors) {
    // The fraction is dropped before the kind is checked, so -2.5 counts as -2 and is refused like
    // the whole numbers.
    for (const char* kind : {"-1", "3", "7", "-2.5"}) {
        SCOPED_TRACE(kind);
        std::string k = kind;
        EXPECT_EQ(Eval("local a, b = TimerProxy.AddTimer(10, false, " + k + ") r = tostring(a) .. '|' .. tostring(b)"),
                  "nil|lua_AddTimer:参数类型错误");
        // No manager of that kind finds a timer.
        EXPECT_EQ(Eval("r = TimerProxy.RemoveTimer(2, " + k + ")"), "DeleteTimer Error : timer:0x2");
        EXPECT_EQ(Eval("local a, b = TimerProxy.SetTimeScale(" + k + ", 2) r = tostring(b)"),
                  "lua_SetTimeScale:参数类型错误");
        EXPECT_EQ(Eval("local a, b = TimerProxy.GetTimeScale(" + k + ") r = tostring(b)"),
                  "lua_GetTimeScale:参数类型错误");
        EXPECT_EQ(Eval("local a, b = TimerProxy.GetTick(" + k + ") r = tostring(b)"), "lua_GetTick:参数类型错误");
    }
    EXPECT_EQ(Fired(), "");
    // 1.9 is the scaled manager, -0.5 the default one.
    EXPECT_EQ(Eval("TimerProxy.SetTimeScale(1.9, 3) r = TimerProxy.GetTimeScale(1)"), "3");
    // Both -0.5 and 0.7 truncate to 0, so the timer added under one is found under the other. A
    // nil result means that it was removed.
    EXPECT_EQ(Eval("id = TimerProxy.AddTimer(100, false, -0.5) r = TimerProxy.RemoveTimer(id, 0.7)"), "nil");
}

TEST_F(TimerProxyTest, TheTimerBeyondTheLastSlotIsTakenBackAndReported) {
    app::Lua::Execute("for i = 1, 2048 do TimerProxy.AddTimer(50, true) end");
    // The loop took ids 2 to 2049, so this call finds no slot left and gets 0 for both results.
    EXPECT_EQ(Eval("local a, b = TimerProxy.AddTimer(10, true) r = a .. ',' .. b"), "0,0");
    EXPECT_EQ(Logged("lua timer add failed!"), 1u);
    Tick(0.05);
    // Only the 2048 reachable timers ran; nothing fired with the id 0.
    EXPECT_EQ(Eval("r = #fired"), "2048");
    // The refused timer had a delay of 10 ms and would have been due within the 50 ms tick, so a
    // missing "0:0" shows that it was really taken back.
    EXPECT_EQ(Eval("r = 0 for _, v in ipairs(fired) do if v == '0:0' then r = r + 1 end end"), "0");
    // Every reachable timer can still be removed, and the slots are reused.
    EXPECT_EQ(Eval("r = 0 for id = 2, 2049 do if TimerProxy.RemoveTimer(id) then r = r + 1 end end"), "0");
    // Ids keep counting after the slots are freed: the next one is 2050, not 2 again.
    EXPECT_EQ(Eval("TimerProxy.ClearUnusedTimers() r = TimerProxy.AddTimer(10, false)"), "2050");
}

}  // namespace
}  // namespace servicestest
