/*
 * Drives world objects and id policies from Lua chunks and compares the text that comes back with
 * expected strings. One test follows a single object from its ready callback to its destruction,
 * the other runs tables of id expressions and range errors. Both go through Eval, whose chunks
 * share one set of globals within a test, so later chunks can read what earlier ones recorded.
 */
#include "WorldFixture.h"
#include "engine/scene/Lifecycle.h"
#include "world/BaseIDPolicy.h"

namespace worldtest {
namespace {

class WorldScript : public WorldFixture {
protected:
    void SetUp() override {
        // The base part goes first, so the scene and captured log exist before the Lua host
        // starts.
        WorldFixture::SetUp();
        StartLua();
    }
};

TEST_F(WorldScript, ObjectTableCallsAndReadyCallbacksReachScriptsAndErrorsAreContained) {
    BaseObject* o = Made("npc");
    // Stored as a global so that both Eval calls below reach the same object by the name obj.
    app::Lua::lua()->GetTable("_G")->RawSet("obj", engine::Variant(static_cast<const engine::Object*>(o)));
    // The chunk updates twice but "ready:guard" appears once, so the callback fires a single time
    // even though it raises an error. Setting Active then adds the enable entry. DataPosition is
    // first set before PosChangeFunc exists, so only the second move is seen and moved becomes 7.
    // OnObjectStart is absent because no frame has run yet.
    EXPECT_EQ(Eval(R"(
        calls = {}
        local t = { name = "guard" }
        for _, n in ipairs({"OnObjectStart", "OnObjectEnable", "OnObjectDisable", "OnObjectDestroy"}) do
            t[n] = function(self) calls[#calls + 1] = n .. ":" .. self.name end
        end
        obj:SetLuaCallTable(t)
        local c = TestComponent.New(obj, ComponentType.SKIN)
        obj:AttachComponent(c)
        c:SetReady(true)
        obj:RegisterReadyCallBack(t, function(self) calls[#calls + 1] = "ready:" .. self.name; error("boom") end)
        obj:Update()
        obj:Update()
        obj.Active = true
        obj.StandOffsetY = 0.5
        obj.DataPosition = Vector3.New(1, 2, 3)
        local moved = nil
        obj.PosChangeFunc = OnObjectPosChangeHandler(function(o, old, new) moved = new.x end)
        obj.DataPosition = Vector3.New(7, 0, 0)
        r = table.concat(calls, ",") .. "|" .. tostring(obj.IsObjectReady) .. "|" .. obj:GetComponentsStatuses() .. "|" ..
            tostring(moved) .. "|" .. tostring(c.ServiceObject == obj) .. "|" .. ComponentType.YINGZHI)"),
              "ready:guard,OnObjectEnable:guard|true|20|7|true|5");
    EXPECT_EQ(Logged("boom"), 1u);  // the callback's error is logged, the update went on
    // The node starts on the next frame and is destroyed with the object.
    engine::Lifecycle::RunStartAndUpdate();
    // Destroy alone doesn't finish the job in this test: ProcessDestroys is run before the disable
    // and destroy entries are checked.
    o->Destroy();
    engine::Lifecycle::ProcessDestroys();
    // calls is still the global table filled by the first chunk. tostring uses just the first
    // result of pcall, so "false" means that calling a method on the destroyed object raised an
    // error.
    EXPECT_EQ(Eval("r = table.concat(calls, ',') .. '|' .. tostring(pcall(function() return obj:Debug_IsValid() end))"),
              "ready:guard,OnObjectEnable:guard,OnObjectStart:guard,OnObjectDisable:guard,OnObjectDestroy:guard|false");
}

TEST_F(WorldScript, IdPoliciesFromScripts) {
    struct Case {
        const char* expr;
        std::string want;
    };
    // The base type starts at bit 49, the subtype at bit 44 and the class at bit 12, with the last
    // number in the low 12 bits. Shifting right by 44 gives the combined type: 1 * 32 + 3 = 35.
    const int64_t npc = (int64_t(1) << 49) + (int64_t(3) << 44) + (int64_t(7) << 12) + 5;
    const int64_t item = (int64_t(2) << 49) + (int64_t(7) << 12) + 12;
    // A negative last number carries into the class. The expected values match adding -1 as the
    // 16-bit 65535: 7 * 4096 + 65535 = 94207 = 22 * 4096 + 4095, hence class 22 and 4095. Likewise
    // -2047 becomes 63489, whose low 12 bits are 2049. An item's subtype is expected as 9 although
    // its id has zeros in the field at bit 44.
    const Case cases[] = {
        {"NpcIDPolicy.GenID(3, 7, 5)", std::to_string(npc)},
        {"BaseIDPolicy.Type(NpcIDPolicy.GenID(3, 7, 5))", "35"},
        {"BaseIDPolicy.BaseType(NpcIDPolicy.GenID(3, 7, 5))", "1"},
        {"BaseIDPolicy.SubType(NpcIDPolicy.GenID(3, 7, 5))", "3"},
        {"NpcIDPolicy.GetClassID(NpcIDPolicy.GenID(3, 7, 5))", "7"},
        {"NpcIDPolicy.GetOrgID(NpcIDPolicy.GenID(3, 7, 5))", "5"},
        {"NpcIDPolicy.GetClassID(NpcIDPolicy.GenID(3, 7, -1))", "22"},
        {"NpcIDPolicy.GetOrgID(NpcIDPolicy.GenID(3, 7, -1))", "4095"},
        {"ItemIDPolicy.GenID(0, 7, 12)", std::to_string(item)},
        {"BaseIDPolicy.IsItem(ItemIDPolicy.GenID(0, 7, 12))", "true"},
        {"BaseIDPolicy.SubType(ItemIDPolicy.GenID(0, 7, 12))", "9"},
        {"ItemIDPolicy.GetSceneUID(ItemIDPolicy.GenID(0, 7, 12))", "12"},
        {"BaseIDPolicy.IsPlayer(12345)", "true"},
        {"BaseIDPolicy.MakeType(1, 3)", "35"},
        {"NpcIDPolicy.GetOrgID(NpcIDPolicy.GenID(0, 0, 2047))", "2047"},
        {"NpcIDPolicy.GetOrgID(NpcIDPolicy.GenID(0, 0, -2047))", "2049"},
        {"SceneIDPolicy.GenID(2, 5)", std::to_string(2 * 65536 + 5)},
        {"SceneIDPolicy.GetLineNo(SceneIDPolicy.GenID(2, 5))", "2"},
        {"SceneIDPolicy.GetSceneNo(SceneIDPolicy.GenID(2, 5))", "5"},
    };
    // Numbers are printed with '%.0f' because these ids have 15 or 16 digits and default number
    // text may round them. They stay below 2^53, so a double holds them exactly. Booleans skip the
    // format and are turned into text by Eval.
    for (const Case& c : cases)
        EXPECT_EQ(
            Eval(std::string("local v = ") + c.expr + " r = type(v) == 'number' and string.format('%.0f', v) or v"),
            c.want)
            << c.expr;

    // These sit just past the limits or beyond: subtype 32 needs a sixth bit, and 2048 and -2048
    // are refused where 2047 and -2047 pass above.
    const Case errors[] = {
        {"NpcIDPolicy.GenID(32, 1, 0)", "subType超出取值范围:32"},
        {"NpcIDPolicy.GenID(3, 1, 2048)", "orgID超出取值范围:2048"},
        {"NpcIDPolicy.GenID(3, 1, -2048)", "orgID超出取值范围:-2048"},
        {"ItemIDPolicy.GenID(3, 1, 4000)", "orgID超出取值范围:4000"},
        {"BaseIDPolicy.MakeType(8, 0)", "baseType超出取值范围:8"},
    };
    for (const Case& c : errors) {
        // pcall turns the error into a value, so its message can be returned through r. An
        // expression that wrongly succeeds gives 'no error', which matches no expected text.
        std::string got =
            Eval(std::string("local ok, e = pcall(function() return ") + c.expr + " end) r = ok and 'no error' or e");
        // A substring is enough, since Lua may put a source position before the message.
        EXPECT_NE(got.find(c.want), std::string::npos) << c.expr << " -> " << got;
    }
}

}  // namespace
}  // namespace worldtest
