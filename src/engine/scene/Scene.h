#pragma once
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace vantor::engine {

class GameObject;

// A loaded scene: owns its root game objects, in order. Made and freed by SceneManager; hold a
// Ref<Scene> (it reads null once the scene is unloaded).
class Scene final : public Object {
    VANTOR_OBJECT(Scene, Object)
public:
    ~Scene() override;

    const std::string& path() const { return path_; }
    bool isLoaded() const { return loaded_; }
    int rootCount() const { return int(roots_.size()); }
    std::span<GameObject* const> roots() const { return roots_; }
    // Cleared first, then filled (reuse the list).
    void GetRootGameObjects(std::vector<GameObject*>& out) const { out.assign(roots_.begin(), roots_.end()); }
    int handle() const { return GetInstanceID(); }

private:
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    Scene() = default;
    void AddRoot(GameObject* go, int index = -1);
    void RemoveRoot(GameObject* go);
    int RootIndex(const GameObject* go) const;

    std::string path_;
    std::vector<GameObject*> roots_;
    bool loaded_ = false;  // false for the holding scene of detached nodes
    bool unloading_ = false;
};

}  // namespace vantor::engine
