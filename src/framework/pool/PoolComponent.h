#pragma once
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"
#include "framework/pool/ObjectSpawner.h"

namespace vantor::CoreFoundation {

// A scene component owning a pool of copies of a node: copies live under it, parked inactive,
// become active when spawned and inactive again (back under it) when recycled.
class PoolComponent : public engine::Behaviour {
    VANTOR_OBJECT(PoolComponent, engine::Behaviour)
public:
    Event<engine::Transform*> Builded, Spawned, Recycled;
    Event<> Completed;
    bool autoBuild = true;
    engine::Transform* template_ = nullptr;  // "template" in content files
    int count = 20;
    int increaseMode = -1;
    ObjectSpawner<engine::Transform*> spawner;

    int ResidueCount() const { return spawner.ResidueCount(); }
    engine::Variant& UserData() { return spawner.UserData; }
    bool Build() { return spawner.Build(template_, count); }
    engine::Transform* Spawn() { return spawner.Spawn(); }
    bool Recycle(engine::Transform* instance) { return spawner.Recycle(instance); }
    void RecycleAll() { spawner.RecycleAll(); }
    void DestroyAll() { spawner.DestroyAll(true); }

    void Awake() override;
};

}  // namespace vantor::CoreFoundation
