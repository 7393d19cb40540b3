#pragma once
#include <memory>

#include "engine/core/Callable.h"
#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector3.h"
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

    // Ground picks on the active navigation mesh (every area) and on the terrain and building
    // colliders. D = DefaultPosSampleDistance: samples start D / 2 above the given height and
    // search within D; the terrain ray is D long.
    static float& DefaultPosSampleDistance();  // 15 unless set
    // Layers of the terrain ray; the "Terrain" and "Building" masks until set.
    static int moveableMask();
    static void set_moveableMask(int mask);

    // The mesh point near pos: false when it lies sqrt(0.8) m or more to the side (result = pos)
    // or 2.5 m or more above or below (result keeps the new x and z and the old y).
    static bool PickNavmeshPosSafe(engine::Vector3 pos, engine::Vector3& result);
    static engine::Vector3 PickNavmeshPos(engine::Vector3 pos);
    static engine::Vector3 PickPos(engine::Vector3 pos) { return PickNavmeshPos(pos); }
    // The mesh height at (x, z) near fromY, at most 0.2 m to the side; any height difference.
    static bool PickNavmeshYSafe(float x, float& fromY, float z);
    static float PickNavmeshY(float x, float fromY, float z);
    static float PickY(float x, float fromY, float z) { return PickNavmeshY(x, fromY, z); }
    // The height of the terrain or building hit by a downward ray, or 0 on a miss.
    static float PickTerrainY(float x, float fromY, float z);
    static engine::Vector3 PickTerrainPos(engine::Vector3 pos);
    // The first mesh height met scanning down from fromY + 50000 to fromY - 50000 in 1 m steps,
    // each step a sample within 2 m; logged at error level when found.
    static bool HighPickNavmeshYSafe(float x, float z, float& fromY);
    static engine::Vector3 HighPickNavmeshPos(engine::Vector3 pos);

    // The settings back to their defaults (tests).
};

}  // namespace vantor::GameWorld
