/*
 * Gives the game loop one entry point to the world by forwarding each frame pass to the object
 * registry or to the static pool sweeps. It holds no state of its own, so the order of the passes
 * is the caller's to keep.
 */
#include "world/WorldServices.h"

#include "world/AoiManager.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/PooledAssets.h"
#include "world/PooledObjects.h"
#include "world/PooledTemplateAssets.h"

namespace vantor::GameWorld {

WorldServices& WorldServices::Instance() {
    static WorldServices s;
    return s;
}

void WorldServices::Init() { ObjectManager::Instance().Init(); }
void WorldServices::AoiUpdate(float now) { ObjectManager::Instance().aoiServices().Update(now); }
void WorldServices::Update(float now) { ObjectManager::Instance().Update(now); }
void WorldServices::LateUpdate(float now) { ObjectManager::Instance().LateUpdate(now); }
void WorldServices::PooledObjectsUpdate() { PooledObjects::Update(); }
void WorldServices::PooledAssetsUpdate() { PooledAssets::Update(); }
bool WorldServices::IsWorldObject(int32_t instanceId) const {
    // HasInstance is asked first, so a query made while there is no registry answers false without
    // touching it.
    return ObjectManager::HasInstance() && ObjectManager::Instance().GetObject(instanceId) != nullptr;
}

}  // namespace vantor::GameWorld
