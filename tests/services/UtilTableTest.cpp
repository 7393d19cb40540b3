/*
 * Checks the Util and TraceAnimator script tables by calling them from Lua and comparing results
 * as text. Native objects reach the scripts as globals, so a test can change them from C++ and see
 * what the script makes of it.
 */
#include "ServicesFixture.h"
#include "app/scripts/TraceAnimator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "framework/data/MemoryBuffer.h"

namespace servicestest {
namespace {

class UtilTableTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        StartScriptHost();
        // StartScriptHost does not set up TraceAnimator, and Init needs the interpreter it
        // creates, so this comes last.
        app::TraceAnimator::Init(*app::Lua::lua());
    }
    // The script gets the same buffer that the test holds, so a read position set in C++ shows in
    // the next script call.
    void SetBuffer(const std::shared_ptr<CoreFoundation::MemoryBuffer>& b) {
        app::Lua::lua()->GetTable("_G")->RawSet(
            "buf", engine::Variant(engine::SystemObject{b, &CoreFoundation::MemoryBuffer::StaticType()}));
    }
};

TEST_F(UtilTableTest, BuffToStringGivesTheUnreadBytesAndAppendAdvancesTheWritePosition) {
    auto b = std::make_shared<CoreFoundation::MemoryBuffer>(16);
    SetBuffer(b);
    // Each call returns the bytes it added: 11 for the text, 2 for the number written as "42", and
    // 0 for a table. The write position therefore ends at 13.
    EXPECT_EQ(Eval("r = Util.BuffAppendString(buf, 'header:body')"), "11");
    EXPECT_EQ(Eval("r = Util.BuffAppendString(buf, 42)"), "2");
    EXPECT_EQ(Eval("r = Util.BuffAppendString(buf, {})"), "0");
    // Skips the 7 bytes of "header:", leaving bytes 7 to 12, "body42".
    b->SetReadPos(7);
    EXPECT_EQ(Eval("r = Util.BuffToString(buf)"), "body42");
    EXPECT_EQ(b->WritePos(), 13);
    // Wrong arguments are script errors.
    for (const char* call :
         {"Util.BuffToString()", "Util.BuffToString('x')", "Util.BuffAppendString(buf)", "Util.IsValideObject()"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(std::string("r = pcall(function() return ") + call + " end)"), "false");
    }
}

TEST_F(UtilTableTest, IsValideObjectFollowsTheObjectsLife) {
    engine::GameObject* go = engine::GameObject::Create("probe");
    app::Lua::lua()->GetTable("_G")->RawSet("go", engine::Variant(engine::ObjectRef(go)));
    EXPECT_EQ(Eval("r = tostring(Util.IsValideObject(go)) .. tostring(Util.IsValideObject(5)) .. "
                   "tostring(Util.IsValideObject(nil))"),
              "truefalsefalse");
    // The global `go` still refers to the destroyed object, and the check must answer false for it
    // instead of raising an error.
    engine::DestroyImmediate(go);
    EXPECT_EQ(Eval("r = Util.IsValideObject(go)"), "false");
}

TEST_F(UtilTableTest, TraceAnimatorChecksItsArguments) {
    EXPECT_EQ(Eval("local a, b = TraceAnimator.CreateTraceLine(1, 2) r = tostring(a) .. b"),
              "nillua_CreateTraceLine:参数数量错误");
    // Four arguments pass the count check, so the numbers now fail on their type.
    EXPECT_EQ(Eval("local a, b = TraceAnimator.CreateTraceLine(1, 2, 3, 4) r = tostring(a) .. b"),
              "nillua_CreateTraceLine:参数类型错误");
    EXPECT_EQ(Eval("local a, b = TraceAnimator.CreateTraceLinePos(1) r = tostring(a) .. b"),
              "nillua_CreateTraceLinePos:参数数量错误");
    EXPECT_EQ(Eval("local a, b = TraceAnimator.CreateTraceLinePos(1, 2, 3) r = tostring(a) .. b"),
              "nillua_CreateTraceLinePos:参数类型错误");
}

}  // namespace
}  // namespace servicestest
