/*
 * Finds script functions through a cache of one table, kept per runtime, so repeated calls for the
 * same table skip the global lookup. GetFunc refreshes the table when the name changes or its
 * state has closed, then asks it for the function.
 */
#include "app/host/LuaHelper.h"

#include "app/host/Lua.h"
#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"

namespace vantor::app {

namespace {
struct LuaHelperState {
    std::string lastTblName;
    engine::LuaTablePtr lastTbl;
};
engine::StateSlot<LuaHelperState> luaHelperState;
}  // namespace

VANTOR_STATE(kLuaHelperState, "LuaHelper", luaHelperState);

engine::LuaFunctionPtr LuaHelper::GetFunc(const std::string& tblName, const std::string& funcName) {
    LuaHelperState& s = luaHelperState.Get("LuaHelper");
    std::string& lastTblName = s.lastTblName;
    engine::LuaTablePtr& lastTbl = s.lastTbl;
    // A cached table from a state that has since closed is looked up again.
    if (tblName != lastTblName || !lastTbl || !lastTbl->IsAlive()) {
        engine::LuaTablePtr t = Lua::lua() ? Lua::lua()->GetTable(tblName) : nullptr;
        if (!t) {
            CoreFoundation::Log::Error("GetFunc: 指定的Lua表不存在, " + tblName);
            return nullptr;
        }
        // Replaced only after a successful lookup, so a wrong name leaves the earlier entry
        // usable.
        lastTblName = tblName;
        lastTbl = std::move(t);
    }
    return lastTbl->GetLuaFunction(funcName);
}

}  // namespace vantor::app
