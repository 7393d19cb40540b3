#pragma once
#include <functional>
#include <vector>

#include "engine/script/LuaState.h"

namespace vantor::engine {
class Object;
struct TypeInfo;
}  // namespace vantor::engine

namespace vantor::app {

// Hand-written raw functions added to the scripts' `Util` table: an engine-object liveness test
// and two byte-buffer string helpers.
class LuaUtility {
public:
    // Further libraries to open with the `Util` table (the runtime's).
    static std::vector<std::function<void(engine::LuaState&)>>& customLibRegisterList();

    static void Init(engine::LuaState& state);
    static int luaopen_Lua(lua_State* L);
    // The live engine object at stackPos when it is of `type` (or derives from it), else null.
    static engine::Object* CheckVantorObject(lua_State* L, int stackPos, const engine::TypeInfo& type);
};

// Opens the (raw, global) table `name` on the host state, creating it when missing, and sets the
// functions in it. Shared by the hand-written raw modules.
void OpenRawTable(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, lua_CFunction>> fns);

}  // namespace vantor::app
