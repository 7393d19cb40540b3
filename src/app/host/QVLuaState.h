#pragma once
#include <cstdint>

#include "engine/script/LuaState.h"

namespace vantor::app {

// The game's one Lua state: the binding layer's state plus the native pointer, so that modules
// written against the Lua C API can register their functions.
class QVLuaState : public engine::LuaState {
public:
    using LuaState::LuaState;
    intptr_t GetL() const { return reinterpret_cast<intptr_t>(L()); }
};

}  // namespace vantor::app
