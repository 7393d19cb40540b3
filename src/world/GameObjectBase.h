#pragma once
#include <memory>

#include "engine/core/Callable.h"
#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaRef.h"

namespace vantor::GameWorld {

using LuaTablePtr = std::shared_ptr<engine::LuaTable>;

// Base of the world object and of the simple display objects.
class GameObjectBase : public engine::Object {
    VANTOR_OBJECT(GameObjectBase, engine::Object)
public:
    // Calls `func` with `table` (nil when null) under a protected call; an error is logged and the
    // caller goes on. Nothing when `func` is not a live script function or callback.
    virtual void ExecuteLuaCallBack(const LuaTablePtr& table, const engine::CallablePtr& func);
    static bool IsValidCallback(const engine::CallablePtr& func);
};

}  // namespace vantor::GameWorld
