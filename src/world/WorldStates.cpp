#include "world/WorldStates.h"

namespace vantor::GameWorld {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kLayerHelperState;
extern const engine::StateType kGameObjectBaseState;
extern const engine::StateType kTileHelperState;
extern const engine::StateType kDynamicBlocksState;
extern const engine::StateType kPooledTemplateAssetsState;
extern const engine::StateType kCSObjectPoolsState;
extern const engine::StateType kBaseObjectState;
extern const engine::StateType kPooledAssetsState;
extern const engine::StateType kPooledObjectsState;
extern const engine::StateType kMovementComponentState;
extern const engine::StateType kPosTriggerMgrState;
extern const engine::StateType kAoiManagerState;
extern const engine::StateType kObjectManagerState;

// Plain lookups first; then the world objects (BaseObject) under the pools that park them, the
// moves and triggers that call into them, and the area of interest and the registry on top. Cleared
// from the top: the registry and the area of interest let go of their objects and script callbacks,
// the pools destroy what they park while the world objects' table is still there, and the
// remaining world objects go last.
engine::StateList WorldStates() {
    static const engine::StateType* const list[] = {
        &kLayerHelperState,          &kGameObjectBaseState,    &kTileHelperState,    &kDynamicBlocksState,
        &kPooledTemplateAssetsState, &kCSObjectPoolsState,     &kBaseObjectState,    &kPooledAssetsState,
        &kPooledObjectsState,        &kMovementComponentState, &kPosTriggerMgrState, &kAoiManagerState,
        &kObjectManagerState,
    };
    return list;
}

}  // namespace vantor::GameWorld
