#pragma once
#include <functional>

#include "engine/math/Vector2.h"
#include "engine/script/LuaState.h"

namespace vantor::engine {
class Object;
}

namespace vantor::app {

// The scripts' raw table `TraceAnimator`: trace-line animations between world objects. The
// animation itself belongs to the effects service (app/GameAppServices.h); without one a
// well-formed call does nothing.
class TraceAnimator {
public:
    static constexpr const char* rpcModuleName = "TraceAnimator";
    using Done = std::function<void()>;

    static void Init(engine::LuaState& state);
    static int luaopen_TraceAnimator(lua_State* L);
};

}  // namespace vantor::app
