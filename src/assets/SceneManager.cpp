#include "assets/SceneManager.h"

#include <algorithm>

#include "assets/AssetManager.h"
#include "assets/CameraManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/boot/App.h"
#include "framework/helpers/IOHelper.h"
#include "framework/log/Log.h"
#include "framework/helpers/StringHelper.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::assets {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using CoreFoundation::YieldHandle;
namespace es = engine;

// ---- Scene ----

Scene::Scene(std::string path)
    : path_(std::move(path)), name_(CoreFoundation::IOHelper::GetFileNameWithoutExt(path_)) {}
Scene::Scene(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}

SceneRoot* Scene::Root() const { return root_.get(); }
void Scene::SetRoot(SceneRoot* root) { root_ = root; }
es::Scene* Scene::scene() const { return scene_.get(); }

void Scene::SetActive() {
    for (auto& s : SceneManager::sceneList_)
        if (s.get() == this) SceneManager::currentScene_ = s;
    if (SceneManager::persistScene_.get() == this) SceneManager::currentScene_ = SceneManager::persistScene_;
    if (es::Scene* s = scene()) es::SceneManager::SetActiveScene(s);
}

bool Scene::IsValid() const {
    es::Scene* s = scene();
    return state_ == State::Loaded && Root() && s && s->isLoaded();
}

void Scene::MoveIn(es::GameObject* node) {
    es::Scene* s = scene();
    if (!node || !s) return;
    // Only roots move between scenes: a child goes up first.
    if (node->transform()->parent()) node->transform()->SetParent(nullptr, true);
    es::SceneManager::MoveGameObjectToScene(node, s);
}

void Scene::MoveIn(const std::vector<es::GameObject*>& nodes) {
    for (es::GameObject* n : nodes) MoveIn(n);
}

bool Scene::OnLoaded(es::Scene* scene, bool checking) {
    scene_ = scene;
    state_ = State::Loaded;
    if (!checking) return true;
    if (!scene || !scene->isLoaded()) return false;
    std::vector<es::GameObject*> roots;
    scene->GetRootGameObjects(roots);
    if (roots.size() > 1) Log::Warning("The scene can only have one root node(SceneRoot), others will be destroyed.");
    for (es::GameObject* go : roots) {
        if (!Root()) SetRoot(go->GetComponent<SceneRoot>());
        if (!Root() || Root()->gameObject() != go) {
            Log::Warning("Discard root gameObject : " + go->name());
            UObjectHelper::Destroy(go);
        }
    }
    if (!Root()) return false;
    Root()->OnSceneLoaded(this);
    return true;
}

void Scene::MoveSceneToScene(const Scene& srcScene) {
    es::Scene* src = srcScene.scene();
    if (!src) return;
    std::vector<es::GameObject*> roots;
    src->GetRootGameObjects(roots);
    for (es::GameObject* go : roots) {
        if (!Root()) SetRoot(go->GetComponent<SceneRoot>());
        MoveIn(go);
    }
}

// ---- SceneRoot ----

void SceneRoot::Awake() {
    // No editor here, so launchApp never reloads the boot scene.
    start_.Attach(this);
}

void SceneRoot::Prepare() {
    // The configurator mappers map nothing in this system: the list stays as it is.
}

void SceneRoot::Initialize() {
    for (ISceneConfigurator* c : configuratorList) c->OnInitializing();
}

void SceneRoot::OnSceneLoaded(Scene* scene) {
    scene_ = scene ? scene->weak_from_this() : std::weak_ptr<Scene>();
    for (ISceneConfigurator* c : configuratorList) c->OnSceneLoaded();
}

void SceneRoot::OnDestroy() {
    start_.Detach();
    if (auto rec = scene_.lock(); rec && rec->Root() == this) rec->SetRoot(nullptr);
    scene_.reset();
}

VANTOR_DEFINE_TYPE(SceneRoot, "SceneRoot")
void SceneRoot::Bind(engine::ClassBuilder<SceneRoot>& b) { b.Field("launchApp", &SceneRoot::launchApp); }

// ---- SceneManager ----

Scene::Ptr SceneManager::Find(std::string_view name) {
    if (persistScene_ && CoreFoundation::StringHelper::IEquals(persistScene_->Name(), name)) return persistScene_;
    for (auto& s : sceneList_)
        if (CoreFoundation::StringHelper::IEquals(s->Name(), name)) return s;
    return nullptr;
}

Scene* SceneManager::GetByName(std::string_view name) { return Find(name).get(); }

es::Routine SceneManager::Initialize() {
    if (!currentScene_) {
        es::Scene* boot = es::SceneManager::GetActiveScene();
        auto rec = std::make_shared<Scene>(boot->path(), boot->name());
        currentScene_ = rec;
        rec->OnLoaded(boot, false);
        sceneList_.push_back(rec);
    }
    if (persistScene_) co_return;
    Scene::Ptr last = currentScene_;
    es::Scene* persist = es::SceneManager::GetSceneByName("Persist");
    if (!persist) persist = es::SceneManager::CreateScene("Persist");
    persistScene_ = std::make_shared<Scene>(persist->path(), persist->name());
    persistScene_->OnLoaded(persist, false);
    persistScene_->MoveSceneToScene(*last);
    persistScene_->SetActive();
    // The lighting settings of the application belong to the render layer, which this headless
    // engine does not have.
    if (!switchToken_) switchToken_ = es::SceneManager::activeSceneChanged.Add(&SceneManager::OnSceneSwitched);
    if (es::Scene* boot = last->scene(); boot && boot != persist) {
        if (auto op = es::SceneManager::UnloadSceneAsync(boot)) co_await op;
    }
}

void SceneManager::OnSceneSwitched(es::Scene* last, es::Scene* current) {
    if (!Switched.HasHandlers()) return;
    Scene* a = last ? GetByName(last->name()) : nullptr;
    Scene* b = current ? GetByName(current->name()) : nullptr;
    Switched.Invoke(a, b);
}

YieldHandle::Ptr SceneManager::LoadAsync(const std::string& path) {
    std::string name = CoreFoundation::IOHelper::GetFileNameWithoutExt(path);
    Scene::Ptr rec = Find(name);
    if (!rec) {
        rec = std::make_shared<Scene>(path);
        sceneList_.push_back(rec);
    }
    YieldHandle::Ptr handle = AssetManager::LoadSceneAsync(path);
    if (!handle) return handle;
    handle->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([rec, name](YieldHandle*) {
        // A record found by another spelling of its name: the engine scene keeps its own spelling.
        es::Scene* scene = es::SceneManager::GetSceneByName(name);
        if (!scene) scene = es::SceneManager::GetSceneByName(rec->Name());
        if (rec->OnLoaded(scene, true)) rec->SetActive();
        Loaded.Invoke(rec.get());
    }));
    return handle;
}

YieldHandle::Ptr SceneManager::UnloadAsync(const std::string& path) {
    Scene::Ptr rec = Find(CoreFoundation::IOHelper::GetFileNameWithoutExt(path));
    if (rec) rec->OnUnload();
    YieldHandle::Ptr handle = AssetManager::UnloadSceneAsync(path);
    if (rec && handle)
        handle->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([rec](YieldHandle*) {
            rec->OnUnloaded();
            Unloaded.Invoke(rec.get());
        }));
    return handle;
}

bool SceneManager::Load(const std::string& path) {
    std::string name = CoreFoundation::IOHelper::GetFileNameWithoutExt(path);
    if (Find(name)) return true;
    auto rec = std::make_shared<Scene>(path);
    sceneList_.push_back(rec);
    if (!AssetManager::LoadScene(path)) {
        std::erase(sceneList_, rec);
        return false;
    }
    // Completes when that scene becomes the active one (nothing in the system makes it so).
    auto token = std::make_shared<int>(0);
    *token = es::SceneManager::activeSceneChanged.Add([rec, name, token](es::Scene*, es::Scene* current) {
        if (!current || current->name() != name) return;
        es::SceneManager::activeSceneChanged.Remove(*token);
        if (rec->OnLoaded(current, true)) rec->SetActive();
        Loaded.Invoke(rec.get());
    });
    return true;
}

bool SceneManager::Unload(const std::string& path) {
    Scene::Ptr rec = Find(CoreFoundation::IOHelper::GetFileNameWithoutExt(path));
    if (!rec) return false;
    rec->OnUnload();
    if (!AssetManager::UnloadScene(path)) return false;
    std::erase(sceneList_, rec);
    rec->OnUnloaded();
    Unloaded.Invoke(rec.get());
    return true;
}

void SceneManager::Update() {
    if (sceneStrategy_) sceneStrategy_->OnUpdating();
    // An update may register or remove objects: the count is read again at every step.
    for (size_t i = 0; i < liveObjectList_.size(); ++i) {
        LiveObject* o = liveObjectList_[i];
        if (o->IsAlive()) o->OnUpdating();
    }
}

void SceneManager::SetStrategy(ISceneStrategy* strategy) {
    if (sceneStrategy_)
        for (SceneObject* o : std::vector<SceneObject*>(sceneObjectList_)) sceneStrategy_->OnRemoved(o);
    sceneStrategy_ = strategy;
    if (sceneStrategy_)
        for (SceneObject* o : std::vector<SceneObject*>(sceneObjectList_)) sceneStrategy_->OnAdded(o);
}

void SceneManager::AddObject(SceneObject* sceneObject) {
    if (!sceneObject ||
        std::find(sceneObjectList_.begin(), sceneObjectList_.end(), sceneObject) != sceneObjectList_.end())
        return;
    sceneObjectList_.push_back(sceneObject);
    if (auto* live = dynamic_cast<LiveObject*>(sceneObject)) liveObjectList_.push_back(live);
    if (sceneStrategy_) sceneStrategy_->OnAdded(sceneObject);
}

void SceneManager::RemoveObject(SceneObject* sceneObject) {
    auto it = std::find(sceneObjectList_.begin(), sceneObjectList_.end(), sceneObject);
    if (it == sceneObjectList_.end()) return;
    sceneObjectList_.erase(it);
    if (auto* live = dynamic_cast<LiveObject*>(sceneObject)) std::erase(liveObjectList_, live);
    if (sceneStrategy_) sceneStrategy_->OnRemoved(sceneObject);
}

void SceneManager::Shutdown() {
    for (auto list = sceneList_; auto& rec : list) {
        rec->OnUnload();
        std::erase(sceneList_, rec);
        rec->OnUnloaded();
        Unloaded.Invoke(rec.get());
    }
    if (persistScene_)
        if (es::Scene* persist = es::SceneManager::GetSceneByName(persistScene_->Name())) {
            std::vector<es::GameObject*> roots;
            persist->GetRootGameObjects(roots);
            es::GameObject* app = CoreFoundation::App::gameObject();
            for (es::GameObject* go : roots)
                if (go != app) UObjectHelper::Destroy(go);
        }
    sceneList_.clear();
    persistScene_.reset();
    currentScene_.reset();
    sceneStrategy_ = nullptr;
    liveObjectList_.clear();
    sceneObjectList_.clear();
    Loaded.Clear();
    Unloaded.Clear();
    Switched.Clear();
    if (switchToken_) es::SceneManager::activeSceneChanged.Remove(switchToken_);
    switchToken_ = 0;
}

void SceneManager::ResetForTests() {
    Loaded.Clear();
    Unloaded.Clear();
    Switched.Clear();
    Shutdown();
}

}  // namespace vantor::assets
