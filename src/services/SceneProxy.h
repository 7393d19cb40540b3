#pragma once
#include <cstdint>
#include <string>

#include "engine/core/TypeHooks.h"
#include "engine/core/Variant.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {
class Transform;
}
namespace vantor::GameWorld {
class BaseObject;
class ShowLimitPolicy;
}  // namespace vantor::GameWorld

namespace vantor::services {

// The scripts' scene module (`Scene`): named scene nodes, the navigation mesh, the area of
// interest and its display limits, the pools, position triggers and the tile map. Most functions
// forward to the world layer, whose errors reach the scripts as script errors.
class SceneProxy {
    VANTOR_STATIC_LIBRARY()
public:
    // Does not wait: scripts run on the main thread.
    static void Sleep(int32_t timeMs);
    static engine::Transform* FindObjectTrans(const std::string& name);
    // The node's ground footprint (a list of 2D points), nil when no node has that name.
    static engine::Variant GetNodeBoxRect(const std::string& nodeName);
    static bool NodePlayAnimation(const std::string& nodeName, const std::string& aniName);
    static void FixObjectPosOnNavMesh(GameWorld::BaseObject* obj, float maxDistance);
    // Whether a mesh path from pos ends within 0.1 of target on the ground plane.
    static bool IsReachable(engine::Vector3 pos, engine::Vector3 target);
    static bool IsSceneReady();
    // Attaches transform under the node at nodePath, making the missing nodes of the path.
    static bool SetTransformParent(engine::Transform* transform, const std::string& nodePath);
    static engine::Transform* FindInChildren(engine::Transform* parent, const std::string& nodeName);

    // -1 as requestLimit (and, for a type, as showLimit) means no limit; type -1 sets the cap on
    // all objects.
    static bool SetObjectCountLimits(int32_t type, int32_t showLimit, int32_t requestLimit, float showRadius);
    static GameWorld::ShowLimitPolicy& LimitPolicy();  // InvalidOperationError before InitAoi

    static int32_t GetPosAreaNo(engine::Vector3 pos);
    static int32_t GetPosWeatherNo(engine::Vector3 pos);
    static bool IsPosSafeArea(engine::Vector3 pos);
};

}  // namespace vantor::services
