#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/TypeInfo.h"
#include "engine/script/LuaState.h"

namespace vantor::app {

// The index of the script API: puts every class, static library, enumeration, callback
// constructor and preload into the interpreter's global space before the first script runs.
class LuaBinder {
public:
    // Registers everything on Lua::lua(); returns the text of a script for the game application to
    // run after Lua::Initialize (always empty).
    static std::string Bind();
    // One class (or, when `staticLibrary`, a static library) reflectively from its registered
    // type; the script name is the type's script name less a trailing "Wrap".
    static void RegisterClass(const engine::TypeInfo& type, bool staticLibrary);

    // The script name of a generic type: the generic name and its type arguments, dots replaced
    // by underscores ("List", {"CoreFoundation.Inputs.InputData"} -> "List_CoreFoundation_Inputs_InputData").
    static std::string GenericName(std::string_view generic, std::initializer_list<std::string_view> args);
};

// The generated list of script entries, in its fixed order.
class LuaAutoBinder {
public:
    static void Bind(engine::LuaState& state);
};

}  // namespace vantor::app
