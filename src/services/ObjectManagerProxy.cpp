/*
 * Lets scripts work on the world's object registry through static functions that mostly forward to
 * the ObjectManager singleton and keep no state of their own. Several functions that take a world
 * object pass it through MissingWorldObject first and return early if it is null. The local
 * player's node goes to LocalPlayerFinder, while the player's id stays in the registry. Display
 * objects come from a separate pool, and the Bind functions publish everything under the names
 * scripts use.
 */
#include "services/ObjectManagerProxy.h"

#include "avatar/animation/SimpleObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/RenderInstancing.h"  // the display object's instancing handle
#include "services/LocalPlayerFinder.h"
#include "world/BaseObject.h"
#include "world/DynamicBlocks.h"
#include "world/MovementComponent.h"
#include "world/ObjectManager.h"

namespace vantor::services {

using GameWorld::BaseObject;
using GameWorld::ObjectManager;

// True means stop, so a caller needs one early return. The pointer is untyped so that any object
// type can be tested, and the function name fills {0}, which makes the log line point at the
// script call that went wrong.
bool MissingWorldObject(const void* obj, const char* function) {
    if (obj) return false;
    CoreFoundation::Log::WarningFormat("{0}: no world object (nil or destroyed), nothing done", function);
    return true;
}

int64_t ObjectManagerProxy::GetLocalPlayerID() { return ObjectManager::Instance().LocalPlayerID; }

// Changes the id alone; the node kept by LocalPlayerFinder does not follow and has to be set
// through SetLocalPlayerGraph.
void ObjectManagerProxy::SetLocalPlayerID(int64_t id) { ObjectManager::Instance().LocalPlayerID = id; }

void ObjectManagerProxy::SetLocalPlayerGraph(BaseObject* obj) {
    if (MissingWorldObject(obj, "CSObjectMgr.SetLocalPlayerGraph")) return;
    engine::GameObject* graph = obj->Graph();
    // An object that has no graph clears the finder's node, while a missing object returned above
    // and left the earlier node in place.
    LocalPlayerFinder::SetTransform(graph ? graph->transform() : nullptr);
}

engine::Transform* ObjectManagerProxy::GetLocalPlayerGraph() { return LocalPlayerFinder::GetTransform(); }

BaseObject* ObjectManagerProxy::CreateSceneObject(int64_t id, const std::string& typeName) {
    return ObjectManager::Instance().Create(id, typeName);
}

void ObjectManagerProxy::AddSceneObject(BaseObject* obj) {
    if (MissingWorldObject(obj, "CSObjectMgr.AddSceneObject")) return;
    ObjectManager::Instance().Add(obj);
}

void ObjectManagerProxy::RemoveSceneObject(BaseObject* obj) {
    if (MissingWorldObject(obj, "CSObjectMgr.RemoveSceneObject")) return;
    ObjectManager::Instance().Remove(obj);
}

void ObjectManagerProxy::RemoveSceneObjectByGameID(int64_t id) { ObjectManager::Instance().RemoveByGameID(id); }

void ObjectManagerProxy::RemoveSceneObjectGameIdx(int64_t id) { ObjectManager::Instance().RemoveGameId(id); }

void ObjectManagerProxy::SetDynamicBlockHandler(BaseObject* obj, std::shared_ptr<GameWorld::DynamicBlocks> blocks) {
    if (MissingWorldObject(obj, "CSObjectMgr.SetDynamicBlockHandler")) return;
    // A missing component and one of another type both come out of the cast as null, so a single
    // test covers them.
    auto* mover = dynamic_cast<GameWorld::MovementComponent*>(obj->GetComponent(GameWorld::ComponentType::MOVEMENT));
    if (!mover) {
        CoreFoundation::Log::WarningFormat("CSObjectMgr.SetDynamicBlockHandler: object {0} has no movement component",
                                           obj->ObjectGuid);
        return;
    }
    // An empty function means no dynamic blocks, so passing nil takes off a handler set earlier.
    if (!blocks) {
        mover->DynRaycastFunc = nullptr;
        return;
    }
    // The handler shares the blocks: the scripts may drop their reference.
    mover->DynRaycastFunc = [blocks](engine::Vector3 from, engine::Vector3 to, engine::Vector3& result) {
        return blocks->Raycast(from, to, result);
    };
}

void ObjectManagerProxy::SetMoveSendInterval(float seconds) { ObjectManager::Instance().SetMoveSendInterval(seconds); }

void ObjectManagerProxy::ShowExistIdsInfo() { ObjectManager::Instance().ShowExistIdsInfo(); }

avatar::SimpleObject* ObjectManagerProxy::CreateSimpleObject(BaseObject* obj) {
    // The object comes from a pool, so it must go back through RemoveSimpleObject, which frees it
    // to the same pool, and not be deleted.
    return avatar::PooledSimpleObjects::Alloc(obj);
}

void ObjectManagerProxy::RemoveSimpleObject(avatar::SimpleObject* obj) { avatar::PooledSimpleObjects::Free(obj); }

VANTOR_DEFINE_STATIC_LIBRARY(ObjectManagerProxy, "CSObjectMgrProxy")
void ObjectManagerProxy::Bind(engine::ClassBuilder<void>& b) {
    using P = ObjectManagerProxy;
    // These strings are the script interface: a C++ method can be renamed freely, but changing a
    // string breaks the scripts that call it.
    b.StaticMethod("GetLocalPlayerID", &P::GetLocalPlayerID)
        .StaticMethod("SetLocalPlayerID", &P::SetLocalPlayerID)
        .StaticMethod("SetLocalPlayerGraph", &P::SetLocalPlayerGraph)
        .StaticMethod("GetLocalPlayerGraph", &P::GetLocalPlayerGraph)
        .StaticMethod("CreateSceneObject", &P::CreateSceneObject)
        .StaticMethod("AddSceneObject", &P::AddSceneObject)
        .StaticMethod("RemoveSceneObject", &P::RemoveSceneObject)
        .StaticMethod("RemoveSceneObjectByGameID", &P::RemoveSceneObjectByGameID)
        .StaticMethod("RemoveSceneObjectGameIdx", &P::RemoveSceneObjectGameIdx)
        .StaticMethod("SetDynamicBlockHandler", &P::SetDynamicBlockHandler)
        .StaticMethod("SetMoveSendInterval", &P::SetMoveSendInterval)
        .StaticMethod("ShowExistIdsInfo", &P::ShowExistIdsInfo)
        .StaticMethod("CreateSimpleObject", &P::CreateSimpleObject)
        .StaticMethod("RemoveSimpleObject", &P::RemoveSimpleObject);
}

// GenTaskID(2, 5) is 2 * 65536 + 5 = 131077. Ids of different task types stay distinct while
// trackID lies between 0 and 65535, since a larger or negative one reaches into the type's bits.
VANTOR_DEFINE_STATIC_LIBRARY(IDPolicyProxy, "IDPolicyProxy")
void IDPolicyProxy::Bind(engine::ClassBuilder<void>& b) { b.StaticMethod("GenTaskID", &IDPolicyProxy::GenTaskID); }

}  // namespace vantor::services
