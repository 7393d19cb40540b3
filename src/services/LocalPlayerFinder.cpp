/*
 * Holds one transform in a runtime state slot, which the static setter writes and both the getter
 * and the finder's Get read. Get ignores its parameters, so a null answer simply means that no
 * transform is set.
 */
#include "services/LocalPlayerFinder.h"

#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/Transform.h"
#include "variables/UOAFinderSettings.h"

namespace vantor::services {

namespace {

struct LocalPlayerFinderState {
    engine::Ref<engine::Transform> localPlayerGraph;
    // Drops the reference but keeps the slot, so GetTransform returns null until SetTransform is
    // called again.
    void Clear() { localPlayerGraph = nullptr; }
};
engine::StateSlot<LocalPlayerFinderState> finderState;

LocalPlayerFinderState& State() { return finderState.Get("LocalPlayerFinder"); }

}  // namespace

VANTOR_STATE(kLocalPlayerFinderState, "LocalPlayerFinder", finderState);

engine::Object* LocalPlayerFinder::Get(const CoreFoundation::NValueArray&) { return GetTransform(); }

void LocalPlayerFinder::SetTransform(engine::Transform* t) { State().localPlayerGraph = t; }

engine::Transform* LocalPlayerFinder::GetTransform() { return State().localPlayerGraph.get(); }

VANTOR_DEFINE_SYSTEM_TYPE(LocalPlayerFinder, "LocalPlayerFinder", CoreFoundation::UOAGenericFinder)
void LocalPlayerFinder::Bind(engine::ClassBuilder<LocalPlayerFinder>& b) {
    // The strings are the names scripts call, so renaming a C++ method must leave them alone.
    b.Implements<CoreFoundation::IUObjectAgentFinder>()
        .AddAttribute(std::make_shared<CoreFoundation::UOAFinderSettings>("Local Player"))
        .StaticMethod("SetTransform", &LocalPlayerFinder::SetTransform)
        .StaticMethod("GetTransform", &LocalPlayerFinder::GetTransform);
}

}  // namespace vantor::services
