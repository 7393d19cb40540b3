#pragma once
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"
#include "engine/script/LuaApi.h"

namespace vantor::engine {

class LuaState;

// The per-class glue of the binding layer: one generic set of C functions driven by the type
// registry's TypeInfo (methods with overloads and out parameters, properties, fields, static
// members, events, constants, operators). No member of any class is bound by hand.
class LuaTypeGlue {
public:
    // Pushes a new class table for `type`: methods and constants of the type and its bases as raw
    // fields, instance metamethods (__index/__newindex/__eq/__tostring/__gc), and a metatable of
    // its own for static properties.
    static void BuildClassTable(LuaState& S, const TypeInfo& type, const char* scriptName);
    // Fills the table on top of the stack with the enumeration's values (numbers).
    static void FillEnum(lua_State* L, const TypeInfo& type);
    // Builds the metatables shared by all classes (callback objects, event proxies).
    static int BuildCallbackMeta(LuaState& S);

    // The members a class table at idx offers scripts, read from the live table and its glue:
    // (name, kind) with kind one of "constructor", "method", "static-method", "function" (a
    // native function added by name), "property", "property-readonly", "property-writeonly",
    // the same three with a "static-" prefix, "event", "static-event", "constant". Functions that
    // scripts put into the table themselves are not listed. Reads the stack of `L` only.
    static void ListMembers(lua_State* L, int idx, std::vector<std::pair<std::string, std::string>>& out);

    // The C++ object behind the value at idx for a member of `owner` (throws when the value is
    // nil, destroyed or of another type).
    static void* SelfPointer(lua_State* L, int idx, const TypeInfo& owner, const char* member);
};

}  // namespace vantor::engine
