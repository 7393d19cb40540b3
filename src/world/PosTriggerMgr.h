#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "world/GameObjectBase.h"
#include "world/WorldRectX.h"

namespace vantor::GameWorld {

class BaseObject;

// A ground area that calls a script function when the local player's move meets it. Points are
// (world x, world z).
class PosEventTrigger {
public:
    using Vector2 = engine::Vector2;

    PosEventTrigger(engine::CallablePtr func, LuaTablePtr params);
    virtual ~PosEventTrigger() = default;

    // The evaluation under way, shared by every trigger.
    static Vector2 oldPos2D();
    static Vector2 newPos2D();

    engine::CallablePtr luaCallback;
    LuaTablePtr luaCallbackParams;
    int32_t triggerId = 0;
    int32_t leftTriggerCount = -1;  // -1 without limit, 0 spent

    // True when the trigger counts as fired.
    virtual bool OnTrigger(BaseObject* obj);

protected:
    // Calls the script: (params, id, object guid[, inside]).
    void Call(BaseObject* obj, const engine::Variant* inside);
};

class PosEventTriggerRect final : public PosEventTrigger {
public:
    PosEventTriggerRect(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius);
    PosEventTriggerRect(engine::CallablePtr func, LuaTablePtr params, Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4);
    WorldRectX rect;
    bool OnTrigger(BaseObject* obj) override;
};

class PosEventTriggerCircle final : public PosEventTrigger {
public:
    PosEventTriggerCircle(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius,
                          bool triggerOnOldPos);
    Vector2 centerPos;
    float sqrRadius = 0;
    bool triggerOnOldPos = false;
    bool OnTrigger(BaseObject* obj) override;
};

class PosEventTriggerCircleInOut final : public PosEventTrigger {
public:
    PosEventTriggerCircleInOut(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius);
    Vector2 centerPos;
    float sqrRadius = 0;
    bool inCircle = false;
    bool triggerOnOldPos = false;  // set once it has reported
    bool OnTrigger(BaseObject* obj) override;
};

// The scene's position triggers, evaluated on every position change of the local player; at most
// the first matching trigger fires per change.
class PosTriggerMgr {
    VANTOR_STATIC_LIBRARY()
public:
    using Vector2 = engine::Vector2;

    static bool IsEnable();
    static void SetEnable(bool on);

    static int32_t AddRectTrigger(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius);
    static int32_t AddRectTrigger(engine::CallablePtr func, LuaTablePtr params, Vector2 p1, Vector2 p2, Vector2 p3,
                                  Vector2 p4);
    static int32_t AddCircleTrigger(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius,
                                    bool triggerOnBeginPos);
    static int32_t AddInOutCircleTrigger(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius);
    static void SetTriggerTimes(int32_t eventUid, int32_t times);
    // Spends the trigger; the next evaluation that reaches it drops it.
    static void RemoveTrigger(int32_t eventUid);
    // Empties the list, or during an evaluation right after the running callback returns.
    static void ClearTrigger();

    // The local player's position hook (also feeds the tile map's weather and safe-area events).
    static void OnObjectPosChange(BaseObject* obj, engine::Vector3 oldPos, engine::Vector3 newPos);

    static size_t Count();
    static bool IsProcessing();

private:
    static int32_t Add(std::unique_ptr<PosEventTrigger> t);
    static PosEventTrigger* Find(int32_t id);
};

}  // namespace vantor::GameWorld
