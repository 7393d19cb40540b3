#include "app/host/LuaHelper.h"

#include "app/host/Lua.h"
#include "framework/log/Log.h"

namespace vantor::app {

engine::LuaFunctionPtr LuaHelper::GetFunc(const std::string& tblName, const std::string& funcName) {
    // A cached table from a state that has since closed is looked up again.
    if (tblName != lastTblName || !lastTbl || !lastTbl->IsAlive()) {
        engine::LuaTablePtr t = Lua::lua() ? Lua::lua()->GetTable(tblName) : nullptr;
        if (!t) {
            CoreFoundation::Log::Error("GetFunc: 指定的Lua表不存在, " + tblName);
            return nullptr;
        }
        lastTblName = tblName;
        lastTbl = std::move(t);
    }
    return lastTbl->GetLuaFunction(funcName);
}

void LuaHelper::ResetForTests() {
    lastTblName.clear();
    lastTbl.reset();
}

}  // namespace vantor::app
