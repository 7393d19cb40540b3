/*
 * Keeps the shared pool in a runtime state slot and hands it out by reference through a single
 * accessor.
 */
#include "world/CSObjectPools.h"

#include "engine/core/RuntimeState.h"

namespace vantor::GameWorld {

namespace {
struct CSObjectPoolsState {
    CSObjectPools pool;
};
engine::StateSlot<CSObjectPoolsState> csObjectPoolsState;
}  // namespace

VANTOR_STATE(kCSObjectPoolsState, "CSObjectPools", csObjectPoolsState);

CSObjectPools& CSObjectPools::Instance() { return csObjectPoolsState.Get("CSObjectPools").pool; }

}  // namespace vantor::GameWorld
