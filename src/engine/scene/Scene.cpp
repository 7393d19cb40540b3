#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"

namespace vantor::engine {

Scene::~Scene() = default;

void Scene::AddRoot(GameObject* go, int index) {
    if (index < 0 || index > int(roots_.size())) roots_.push_back(go);
    else roots_.insert(roots_.begin() + index, go);
    go->SetSceneRecursive(this);
}

void Scene::RemoveRoot(GameObject* go) { std::erase(roots_, go); }

int Scene::RootIndex(const GameObject* go) const {
    auto it = std::find(roots_.begin(), roots_.end(), go);
    return it == roots_.end() ? -1 : int(it - roots_.begin());
}

VANTOR_DEFINE_TYPE(Scene, "Scene")
void Scene::Bind(ClassBuilder<Scene>& b) {
    b.Property("path", &Scene::path)
        .Property("isLoaded", &Scene::isLoaded)
        .Property("rootCount", &Scene::rootCount)
        .Property("handle", &Scene::handle)
        .Method("GetRootGameObjects", [](Scene& s) {
            std::vector<GameObject*> out;
            s.GetRootGameObjects(out);
            return out;
        });
}

}  // namespace vantor::engine
