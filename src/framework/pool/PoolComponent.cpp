/*
 * Connects a node pool to the scene: the pool's events park, show and hide the copies, and are
 * then passed on as the component's own events.
 */
#include "framework/pool/PoolComponent.h"

namespace vantor::CoreFoundation {

using engine::Transform;

VANTOR_DEFINE_TYPE(PoolComponent, "PoolComponent")
void PoolComponent::Bind(engine::ClassBuilder<PoolComponent>& b) {
    b.Field("autoBuild", &PoolComponent::autoBuild)
        .Field("template", &PoolComponent::template_)
        .Field("count", &PoolComponent::count)
        .Field("increaseMode", &PoolComponent::increaseMode)
        .Method("Build", &PoolComponent::Build)
        .Method("Spawn", &PoolComponent::Spawn)
        .Method("Recycle", &PoolComponent::Recycle)
        .Method("RecycleAll", &PoolComponent::RecycleAll)
        .Method("DestroyAll", &PoolComponent::DestroyAll);
}

void PoolComponent::Awake() {
    // The handlers must be attached before Build at the end, because building raises Builded for
    // each copy at once and an unheard copy would not be parked.
    spawner.Builded += [this](Transform* t) {
        if (!t) return;
        UObjectHelper::AttachChild(transform(), t);
        UObjectHelper::SetActive(t->gameObject(), false);  // parked until spawned
        Builded(t);
    };
    spawner.Spawned += [this](Transform* t) {
        // Activated before the event is forwarded, so listeners receive a node already switched
        // on.
        if (t) UObjectHelper::SetActive(t->gameObject(), true);
        Spawned(t);
    };
    spawner.Recycled += [this](Transform* t) {
        if (t) {
            UObjectHelper::SetActive(t->gameObject(), false);
            UObjectHelper::AttachChild(transform(), t);
        }
        Recycled(t);
    };
    spawner.Completed += [this] { Completed(); };
    // A mode below -2 is refused with a log entry, leaving the spawner on its initial mode 0.
    spawner.SetIncreaseMode(increaseMode);
    if (autoBuild) Build();
}

}  // namespace vantor::CoreFoundation
