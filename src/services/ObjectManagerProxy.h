#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/TypeHooks.h"

namespace vantor::engine {
class Transform;
}
namespace vantor::avatar {
class SimpleObject;
}
namespace vantor::GameWorld {
class BaseObject;
class DynamicBlocks;
}  // namespace vantor::GameWorld

namespace vantor::services {

// The scripts' door to the object registry (`CSObjectMgr`): world objects made, registered and
// removed, the local player's id and node, dynamic blocks and the move reports. A world object
// that is nil or destroyed changes nothing and is logged.
class ObjectManagerProxy {
    VANTOR_STATIC_LIBRARY()
public:
    static int64_t GetLocalPlayerID();
    static void SetLocalPlayerID(int64_t id);
    static void SetLocalPlayerGraph(GameWorld::BaseObject* obj);
    static engine::Transform* GetLocalPlayerGraph();
    static GameWorld::BaseObject* CreateSceneObject(int64_t id, const std::string& typeName);
    static void AddSceneObject(GameWorld::BaseObject* obj);
    static void RemoveSceneObject(GameWorld::BaseObject* obj);
    static void RemoveSceneObjectByGameID(int64_t id);
    static void RemoveSceneObjectGameIdx(int64_t id);
    // The object's movement tests its ground moves against these blocks; nil blocks clears it.
    static void SetDynamicBlockHandler(GameWorld::BaseObject* obj, std::shared_ptr<GameWorld::DynamicBlocks> blocks);
    static void SetMoveSendInterval(float seconds);
    static void ShowExistIdsInfo();
    // An equipment display object for the owner (its clips follow the owner's), and its release.
    static avatar::SimpleObject* CreateSimpleObject(GameWorld::BaseObject* obj);
    static void RemoveSimpleObject(avatar::SimpleObject* obj);
};

// Task ids for the scripts (`IDPolicy`).
class IDPolicyProxy {
    VANTOR_STATIC_LIBRARY()
public:
    // (taskType << 16) | trackID on 64 bits, both sign-widened first; trackID is not masked.
    static int64_t GenTaskID(int16_t taskType, int32_t trackID) {
        return static_cast<int64_t>(static_cast<uint64_t>(int64_t(taskType)) << 16) | int64_t(trackID);
    }
};

// Logs that a module function got no live world object; true when obj is missing.
bool MissingWorldObject(const void* obj, const char* function);

}  // namespace vantor::services
