#include "engine/scene/SceneTypes.h"

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

void RegisterSceneTypes() {
    Object::StaticType();
    Component::StaticType();
    Behaviour::StaticType();
    Transform::StaticType();
    GameObject::StaticType();
    Scene::StaticType();
    SceneManager::StaticType();
    LayerMask::StaticType();
}

}  // namespace vantor::engine
