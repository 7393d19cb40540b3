#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

class AsyncOperation;
class GameObject;
class Scene;

enum class LoadSceneMode { Single = 0, Additive = 1 };

// Listeners by token, called in the order they were added.
template <class... A>
class SceneEvent {
public:
    using Fn = std::function<void(A...)>;
    // Listeners added while the event runs are called from its next raise on; one removed while
    // it runs is not called again, and stays alive until the raise is over.
    int Add(Fn f) {
        (depth_ ? added_ : list_).push_back({next_, std::move(f)});
        return next_++;
    }
    void Remove(int token) {
        std::erase_if(added_, [&](auto& e) { return e.first == token; });
        if (!depth_) {
            std::erase_if(list_, [&](auto& e) { return e.first == token; });
            return;
        }
        for (auto& e : list_)
            if (e.first == token) {
                e.first = 0;
                dead_ = true;
            }
    }
    // Raised once per camera and frame: walks the list in place, allocating nothing.
    void Invoke(A... a) {
        ++depth_;
        try {
            const size_t n = list_.size();
            for (size_t i = 0; i < n; ++i)
                if (list_[i].first != 0) list_[i].second(a...);
        } catch (...) {
            Done();
            throw;
        }
        Done();
    }
    void Clear() {
        added_.clear();
        if (!depth_) {
            list_.clear();
            return;
        }
        for (auto& e : list_) e.first = 0;
        dead_ = true;
    }

private:
    void Done() {
        if (--depth_ > 0) return;
        if (dead_) std::erase_if(list_, [](auto& e) { return e.first == 0; });
        dead_ = false;
        for (auto& e : added_) list_.push_back(std::move(e));
        added_.clear();
    }
    std::vector<std::pair<int, Fn>> list_, added_;
    int next_ = 1;
    int depth_ = 0;
    bool dead_ = false;
};

// The roots of a scene built in no scene yet (see SceneManager::SetSceneSource). Freed unless
// handed to a scene.
struct SceneContent {
    std::string name;
    std::string path;
    std::vector<GameObject*> roots;  // detached
    SceneContent() = default;
    SceneContent(SceneContent&&) noexcept;
    SceneContent& operator=(SceneContent&&) noexcept;
    ~SceneContent();
};

// The loaded scenes: several at once, one active. New game objects go to the active scene.
class SceneManager {
public:
    static int sceneCount();
    static Scene* GetSceneAt(int index);
    static Scene* GetActiveScene();  // makes an empty "Untitled" scene if none is loaded
    static bool SetActiveScene(Scene* s);
    static Scene* GetSceneByName(std::string_view name);
    static Scene* GetSceneByPath(std::string_view path);
    // ArgumentError when a loaded scene already has that name.
    static Scene* CreateScene(std::string name);

    // Loads a scene from content by name or path; Single unloads the others first. The whole file
    // is read and built before anything is attached: a bad file changes nothing (FormatError).
    static Scene* LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    // Reads and builds on the next frame; attaches once allowSceneActivation is set.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string nameOrPath,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads on the next frame. Null when the scene is not loaded or is the last one.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* s);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);
    // A root moves with its subtree; ArgumentError for a non-root.
    static void MoveGameObjectToScene(GameObject* go, Scene* s);

    // Where scene content comes from: name or path -> detached roots. FormatError/ArgumentError
    // for bad or missing content. The content folder reader installs the default.
    using SceneSource = std::function<SceneContent(std::string_view nameOrPath)>;
    static void SetSceneSource(SceneSource src);

    static SceneEvent<Scene*, LoadSceneMode>& sceneLoaded();
    static SceneEvent<Scene*>& sceneUnloaded();
    static SceneEvent<Scene*, Scene*>& activeSceneChanged();

    // Frame step: advances pending async loads and unloads (before routines resume).
    static void UpdateOperations();

    // Unloads every scene now (OnDisable and OnDestroy run); the player's shutdown.
    static void UnloadAll();

    // Internal: the scene of nodes not attached to any loaded scene.
    static Scene* HoldingScene();
    VANTOR_STATIC_LIBRARY()  // the script library

private:
    static Scene* Attach(SceneContent content, LoadSceneMode mode);
    static void UnloadNow(Scene* s);
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::LoadSceneMode, "LoadSceneMode",
                 {{"Single", vantor::engine::LoadSceneMode::Single},
                  {"Additive", vantor::engine::LoadSceneMode::Additive}})
