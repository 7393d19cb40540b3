#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"

namespace vantor::engine {
class Object;
class Transform;
}  // namespace vantor::engine

namespace vantor::services {

// The scripts' `EffectManager`: the effect pool the effect controller plays from, float variables
// on effect nodes, the scene-effect presets and the main camera's reset. Main thread only.
class EffectManagerProxy {
    VANTOR_STATIC_LIBRARY()
public:
    // Raises Completed, then calls LuaCompleted, once the pool's batch load has completed.
    static void Build();
    // Sets the named float variable (NFloat or derived) of the node's database; any other kind of
    // variable, or none, is left alone.
    static void SetEffectFloatVariable(engine::Object* effect, const std::string& name, float value);
    static bool SetSceneEffectGroup(int32_t group);
    // The camera-control flag of the preset in the group last set here, whatever group the
    // scene-effect manager has selected since.
    static bool SceneEffectHasCameraCtrl(const std::string& effectID);
    static void ResetCameras();
    // The description ResetCameras logs.
    static std::string DescribeMainCamera();
};

// The scripts' `DropAnimationProxy`: item drops, flights and pick-ups, and their tuning.
class DropAnimationProxy {
    VANTOR_STATIC_LIBRARY()
public:
    // At once below 0.001 ms; else after the whole milliseconds of scaled game time.
    static void FlyGameObject(engine::Object* obj, engine::Object* target, const std::string& effectName,
                              double delayed, const engine::CallablePtr& finishCallBack);
};

}  // namespace vantor::services
