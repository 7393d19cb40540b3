#include "world/WorldTypes.h"

#include "world/BaseIDPolicy.h"
#include "world/BaseObject.h"
#include "world/BaseObjectBehaviour.h"
#include "world/ComponentType.h"

namespace vantor::GameWorld {

void RegisterWorldTypes() {
    engine::LuaTable::StaticType();
    engine::EnumTraits<ComponentType>::Type();
    GameObjectBase::StaticType();
    BaseObject::StaticType();
    BaseComponent::StaticType();
    BaseObjectBehaviour::StaticType();
    BaseIDPolicy::StaticType();
    NpcIDPolicy::StaticType();
    ItemIDPolicy::StaticType();
    SceneIDPolicy::StaticType();
}

}  // namespace vantor::GameWorld
