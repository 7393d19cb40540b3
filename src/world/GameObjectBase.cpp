#include "world/GameObjectBase.h"

#include "engine/script/LuaException.h"
#include "framework/log/Log.h"

namespace vantor::GameWorld {

bool GameObjectBase::IsValidCallback(const engine::CallablePtr& func) {
    if (!func) return false;
    if (auto* cb = dynamic_cast<engine::LuaCallback*>(func.get())) return cb->func() && cb->func()->IsAlive();
    return true;
}

void GameObjectBase::ExecuteLuaCallBack(const LuaTablePtr& table, const engine::CallablePtr& func) {
    if (!IsValidCallback(func)) return;
    engine::Variant arg = table ? engine::VariantTraits<LuaTablePtr>::To(table) : engine::Variant();
    std::vector<engine::Variant> results;
    try {
        func->Invoke(std::span<const engine::Variant>(&arg, 1), results);
    } catch (const std::exception& e) {
        CoreFoundation::Log::Error(std::string("ExecuteLuaCallBack: ") + e.what());
    }
}

void GameObjectBase::Bind(engine::ClassBuilder<GameObjectBase>& b) {
    b.Method("ExecuteLuaCallBack", &GameObjectBase::ExecuteLuaCallBack);
}

VANTOR_DEFINE_TYPE(GameObjectBase, "GameWorld::GameObjectBase")

}  // namespace vantor::GameWorld
