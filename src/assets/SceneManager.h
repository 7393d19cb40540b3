#pragma once
#include <memory>
#include <string>
#include <vector>

#include "assets/AppStartHook.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "framework/values/Delegate.h"
#include "framework/handles/YieldHandle.h"

namespace vantor::engine {
class GameObject;
class Scene;
class Transform;
}  // namespace vantor::engine

namespace vantor::assets {

class SceneRoot;

// The application's record of one managed scene.
class Scene : public std::enable_shared_from_this<Scene> {
public:
    enum class State { Loading = 0, Loaded = 1, Unloading = 2, Unloaded = 3 };
    using Ptr = std::shared_ptr<Scene>;

    explicit Scene(std::string path);  // name: the file name without extension
    Scene(std::string path, std::string name);

    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    State state() const { return state_; }
    SceneRoot* Root() const;
    void SetRoot(SceneRoot* root);
    engine::Scene* scene() const;  // null until loaded or once the engine scene is gone

    void SetActive();
    bool IsValid() const;
    void MoveIn(engine::GameObject* node);
    void MoveIn(const std::vector<engine::GameObject*>& nodes);
    // Stores the engine scene; with `checking`, keeps the first root carrying a SceneRoot, destroys
    // the other roots and hands this record to the root. False when no root qualifies.
    bool OnLoaded(engine::Scene* scene, bool checking);
    void OnUnload() { state_ = State::Unloading; }
    void OnUnloaded() { state_ = State::Unloaded; }
    // Moves every root of the source record's engine scene into this one; the first SceneRoot met
    // becomes this record's root while it has none.
    void MoveSceneToScene(const Scene& srcScene);

private:
    std::string path_, name_;
    State state_ = State::Loading;
    engine::Ref<engine::Scene> scene_;
    engine::Ref<SceneRoot> root_;
};

// Configurators a scene root runs (scene effects, ...).
class ISceneConfigurator {
public:
    virtual ~ISceneConfigurator() = default;
    virtual void OnInitializing() = 0;
    virtual void OnSceneLoaded() = 0;
};

// The component on the single root node of a game scene.
class SceneRoot final : public engine::Behaviour {
    VANTOR_OBJECT(SceneRoot, engine::Behaviour)
public:
    SceneRoot() = default;
    bool launchApp = true;  // only meaningful inside an editor; this runtime has none
    std::vector<ISceneConfigurator*> configuratorList;  // not owned

    void Prepare();
    void Initialize();
    void OnSceneLoaded(Scene* scene);
    Scene* scene() const { return scene_.lock().get(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::weak_ptr<Scene> scene_;  // records may go before their scene's nodes do
    AppStartHook start_;
};

// A node registered with the scene manager and handed to its strategy.
class SceneObject {
public:
    virtual ~SceneObject() = default;
    virtual engine::Transform* Graph() const = 0;
};

// A scene object updated every frame while alive.
class LiveObject : public SceneObject {
public:
    virtual bool IsAlive() const = 0;
    virtual void OnUpdating() = 0;
};

class ISceneStrategy {
public:
    virtual ~ISceneStrategy() = default;
    virtual void OnAdded(SceneObject* sceneObject) = 0;
    virtual void OnRemoved(SceneObject* sceneObject) = 0;
    virtual void OnUpdating() = 0;
};

// The scene layer over the engine's scene loading: the "Persist" scene that keeps the boot
// objects, additive game scenes from bundles through the asset manager, events, scene objects.
// Main thread only.
class SceneManager {
public:
    static CoreFoundation::Event<Scene*>& Loaded();
    static CoreFoundation::Event<Scene*>& Unloaded();
    static CoreFoundation::Event<Scene*, Scene*>& Switched();  // previous, new (either may be null)

    static engine::Routine Initialize();
    static void Update();
    static void Shutdown();

    static Scene* CurrentScene();
    static Scene* PersistScene();
    static const std::vector<Scene::Ptr>& SceneList();
    static Scene* GetByName(std::string_view name);

    static CoreFoundation::YieldHandle::Ptr LoadAsync(const std::string& path);
    static CoreFoundation::YieldHandle::Ptr UnloadAsync(const std::string& path);
    static bool Load(const std::string& path);
    static bool Unload(const std::string& path);

    static void SetStrategy(ISceneStrategy* strategy);  // not owned
    static void AddObject(SceneObject* sceneObject);
    static void RemoveObject(SceneObject* sceneObject);
    static const std::vector<SceneObject*>& SceneObjects();

private:
    friend class Scene;
    static void OnSceneSwitched(engine::Scene* last, engine::Scene* current);
    static Scene::Ptr Find(std::string_view name);
};

}  // namespace vantor::assets
