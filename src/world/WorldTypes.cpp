/*
 * Gathers the world's script-visible classes in one local registration and binds them together at
 * the end. Component bases, id policies, movement types, managers and hit reactions are added in
 * groups.
 */
#include "world/WorldTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/navmesh/NavMeshAgent.h"

#include "world/AoiManager.h"
#include "world/BaseIDPolicy.h"
#include "world/BaseObject.h"
#include "world/BaseObjectBehaviour.h"
#include "world/ComponentType.h"
#include "world/DynamicBlocks.h"
#include "world/MovementComponent.h"
#include "world/Movers.h"
#include "world/PosTriggerMgr.h"
#include "world/TileHelper.h"
#include "world/YingZhiElement.h"

namespace vantor::GameWorld {

void RegisterWorldTypes() {
    engine::TypeRegistration r;
    r.AddAll<ComponentType, GameObjectBase, BaseObject, BaseComponent, BaseObjectBehaviour>();
    r.AddAll<BaseIDPolicy, NpcIDPolicy, ItemIDPolicy, SceneIDPolicy>();
    r.Add<DynamicBlocks>();
    r.Add<engine::NavMeshAgent>();
    r.AddAll<Coodinate2D, WayMover, WayMoveInfo, MoveType, MovementComponent>();
    r.AddAll<ObjectLimitInfo, ShowLimitPolicy>();
    r.AddAll<TileHelper, PosTriggerMgr, AoiManager>();
    r.AddAll<YingZhiStatu, HurtStatu, DaoDiStatu, JiFeiStatu, WakeupStatu, RollStatu, FloatStatu, YingZhiElement>();
    // Bind comes after the last addition, so the whole set is handed over at once. A type added to
    // the list belongs above this call.
    r.Bind();
}

}  // namespace vantor::GameWorld
