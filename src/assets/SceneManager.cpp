/*
 * Keeps a record for each scene and ties it to the engine scene behind it. Initialize adopts the
 * boot scene, moves its objects into a "Persist" scene and unloads what is left. A load registers
 * the record first and binds it to the engine scene later, when its root is chosen and the root's
 * configurators are told. Scene objects register separately, for an optional strategy and for
 * updates. All of this shares one state slot, which Shutdown empties.
 */
#include "assets/SceneManager.h"

#include <algorithm>

#include "assets/AssetManager.h"
#include "assets/CameraManager.h"
#include "engine/core/RuntimeState.h"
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

namespace {

struct SceneManagerState {
    CoreFoundation::Event<Scene*> loaded;
    CoreFoundation::Event<Scene*> unloaded;
    CoreFoundation::Event<Scene*, Scene*> switched;
    Scene::Ptr currentScene, persistScene;
    // Not owned: whoever installs a strategy must replace it or pass null before destroying it.
    ISceneStrategy* sceneStrategy = nullptr;
    std::vector<Scene::Ptr> sceneList;
    std::vector<SceneObject*> sceneObjectList;
    // The subset of sceneObjectList that wants updates. Both lists hold raw pointers, so an object
    // has to be removed before it dies.
    std::vector<LiveObject*> liveObjectList;
    int switchToken = 0;  // the engine's active-scene listener

    // The scenes' records and the boot objects go while the engine's scenes are still there; no
    // listener hears it.
    void Clear() {
        loaded.Clear();
        unloaded.Clear();
        switched.Clear();
        // Shutdown itself invokes unloaded for each record, hence the events are emptied before it
        // and not after.
        SceneManager::Shutdown();
    }
};

engine::StateSlot<SceneManagerState> sceneManagerState;

SceneManagerState& SceneS() { return sceneManagerState.Get("SceneManager"); }

}  // namespace

VANTOR_STATE(kSceneManagerState, "SceneManager", sceneManagerState);

CoreFoundation::Event<Scene*>& SceneManager::Loaded() { return SceneS().loaded; }
CoreFoundation::Event<Scene*>& SceneManager::Unloaded() { return SceneS().unloaded; }
CoreFoundation::Event<Scene*, Scene*>& SceneManager::Switched() { return SceneS().switched; }
// A borrowed pointer, null before Initialize and after Shutdown.
Scene* SceneManager::CurrentScene() { return SceneS().currentScene.get(); }
Scene* SceneManager::PersistScene() { return SceneS().persistScene.get(); }
const std::vector<Scene::Ptr>& SceneManager::SceneList() { return SceneS().sceneList; }
const std::vector<SceneObject*>& SceneManager::SceneObjects() { return SceneS().sceneObjectList; }

// ---- Scene ----

Scene::Scene(std::string path)
    : path_(std::move(path)), name_(CoreFoundation::IOHelper::GetFileNameWithoutExt(path_)) {}
Scene::Scene(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}

SceneRoot* Scene::Root() const { return root_.get(); }
void Scene::SetRoot(SceneRoot* root) { root_ = root; }
es::Scene* Scene::scene() const { return scene_.get(); }

void Scene::SetActive() {
    // currentScene shares ownership, so the shared pointer is taken from the list. A record that
    // is neither listed nor the persist scene leaves currentScene as it was.
    for (auto& s : SceneS().sceneList)
        if (s.get() == this) SceneS().currentScene = s;
    if (SceneS().persistScene.get() == this) SceneS().currentScene = SceneS().persistScene;
    // Comes last, so a listener reacting to the engine's switch already finds the new
    // CurrentScene.
    if (es::Scene* s = scene()) es::SceneManager::SetActiveScene(s);
}

bool Scene::IsValid() const {
    es::Scene* s = scene();
    // The state alone is not enough: OnLoaded sets Loaded before it checks anything, and the root
    // clears itself from the record when destroyed.
    return state_ == State::Loaded && Root() && s && s->isLoaded();
}

void Scene::MoveIn(es::GameObject* node) {
    es::Scene* s = scene();
    // Does nothing for a null node or for a record not bound to an engine scene.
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
    // The boot and persist scenes skip the checks, so their root objects are left alone and need
    // no SceneRoot.
    if (!checking) return true;
    if (!scene || !scene->isLoaded()) return false;
    std::vector<es::GameObject*> roots;
    scene->GetRootGameObjects(roots);
    if (roots.size() > 1) Log::Warning("The scene can only have one root node(SceneRoot), others will be destroyed.");
    // The first object with a SceneRoot stays and the others go, even those before it. With roots
    // A (plain), B (SceneRoot) and C, A is destroyed, B is kept and C is destroyed. If none has a
    // SceneRoot, all are destroyed and the load counts as failed.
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
    // Works on the collected list, because each MoveIn takes a root out of the source scene. The
    // first SceneRoot met becomes this record's root, unless it already has one.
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
    // The scene's configurators are components anywhere under its root (scene presets, ...).
    std::vector<engine::Component*> comps;
    // ISceneConfigurator is not a component type, so all components are fetched and filtered by
    // cast. Those already listed are skipped, so a second Prepare does not make one hear each
    // event twice.
    gameObject()->GetComponentsInChildren(engine::Component::StaticType(), true, comps);
    for (engine::Component* c : comps)
        if (auto* conf = dynamic_cast<ISceneConfigurator*>(c))
            if (std::find(configuratorList.begin(), configuratorList.end(), conf) == configuratorList.end())
                configuratorList.push_back(conf);
}

void SceneRoot::Initialize() {
    for (ISceneConfigurator* c : configuratorList) c->OnInitializing();
}

void SceneRoot::OnSceneLoaded(Scene* scene) {
    // A weak reference: the root must not keep its record alive, and the record may go first.
    scene_ = scene ? scene->weak_from_this() : std::weak_ptr<Scene>();
    // Reaches only the configurators collected so far, so Prepare has to run before this.
    for (ISceneConfigurator* c : configuratorList) c->OnSceneLoaded();
}

void SceneRoot::OnDestroy() {
    start_.Detach();
    // Clears the record only while it still names this root, so a root that has since taken its
    // place is kept.
    if (auto rec = scene_.lock(); rec && rec->Root() == this) rec->SetRoot(nullptr);
    scene_.reset();
}

VANTOR_DEFINE_TYPE(SceneRoot, "SceneRoot")
void SceneRoot::Bind(engine::ClassBuilder<SceneRoot>& b) { b.Field("launchApp", &SceneRoot::launchApp); }

// ---- SceneManager ----

Scene::Ptr SceneManager::Find(std::string_view name) {
    // The persist scene is not in sceneList, so it is checked separately, and it wins over a
    // listed scene of the same name.
    if (SceneS().persistScene && CoreFoundation::StringHelper::IEquals(SceneS().persistScene->Name(), name))
        return SceneS().persistScene;
    for (auto& s : SceneS().sceneList)
        if (CoreFoundation::StringHelper::IEquals(s->Name(), name)) return s;
    return nullptr;
}

Scene* SceneManager::GetByName(std::string_view name) { return Find(name).get(); }

es::Routine SceneManager::Initialize() {
    // Both this check and the one on persistScene make a repeated call harmless: an existing
    // record is never replaced.
    if (!SceneS().currentScene) {
        es::Scene* boot = es::SceneManager::GetActiveScene();
        auto rec = std::make_shared<Scene>(boot->path(), boot->name());
        SceneS().currentScene = rec;
        rec->OnLoaded(boot, false);
        SceneS().sceneList.push_back(rec);
    }
    if (SceneS().persistScene) co_return;
    // Held here because activating the persist scene overwrites currentScene, while the boot scene
    // is still needed for the move and the unload.
    Scene::Ptr last = SceneS().currentScene;
    es::Scene* persist = es::SceneManager::GetSceneByName("Persist");
    if (!persist) persist = es::SceneManager::CreateScene("Persist");
    SceneS().persistScene = std::make_shared<Scene>(persist->path(), persist->name());
    SceneS().persistScene->OnLoaded(persist, false);
    // The objects have to leave before the boot scene is unloaded, or they would go with it.
    SceneS().persistScene->MoveSceneToScene(*last);
    SceneS().persistScene->SetActive();
    // The lighting settings of the application belong to the render layer, which this headless
    // engine does not have.
    if (!SceneS().switchToken)
        SceneS().switchToken = es::SceneManager::activeSceneChanged().Add(&SceneManager::OnSceneSwitched);
    // If the application boots in a scene named "Persist", both are the same engine scene and it
    // must stay.
    if (es::Scene* boot = last->scene(); boot && boot != persist) {
        if (auto op = es::SceneManager::UnloadSceneAsync(boot)) co_await op;
    }
}

void SceneManager::OnSceneSwitched(es::Scene* last, es::Scene* current) {
    if (!SceneS().switched.HasHandlers()) return;
    // An engine scene without a record reaches the handlers as null, so they must accept null on
    // either side.
    Scene* a = last ? GetByName(last->name()) : nullptr;
    Scene* b = current ? GetByName(current->name()) : nullptr;
    SceneS().switched.Invoke(a, b);
}

YieldHandle::Ptr SceneManager::LoadAsync(const std::string& path) {
    std::string name = CoreFoundation::IOHelper::GetFileNameWithoutExt(path);
    // A known scene reuses its record, so pointers to it stay valid across a reload.
    Scene::Ptr rec = Find(name);
    if (!rec) {
        rec = std::make_shared<Scene>(path);
        SceneS().sceneList.push_back(rec);
    }
    YieldHandle::Ptr handle = AssetManager::LoadSceneAsync(path);
    if (!handle) return handle;
    // The listener shares ownership of the record, which therefore outlives its removal from the
    // list during the load.
    handle->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([rec, name](YieldHandle*) {
        // A record found by another spelling of its name: the engine scene keeps its own spelling.
        es::Scene* scene = es::SceneManager::GetSceneByName(name);
        if (!scene) scene = es::SceneManager::GetSceneByName(rec->Name());
        // Without a usable root the scene is not activated, yet loaded still fires. Handlers can
        // tell the two cases apart with IsValid.
        if (rec->OnLoaded(scene, true)) rec->SetActive();
        SceneS().loaded.Invoke(rec.get());
    }));
    return handle;
}

YieldHandle::Ptr SceneManager::UnloadAsync(const std::string& path) {
    Scene::Ptr rec = Find(CoreFoundation::IOHelper::GetFileNameWithoutExt(path));
    // OnUnload runs before the engine starts unloading; OnUnloaded and the event follow once the
    // handle completes. A path without a record is still passed to the asset manager.
    if (rec) rec->OnUnload();
    YieldHandle::Ptr handle = AssetManager::UnloadSceneAsync(path);
    if (rec && handle)
        handle->Listen(CoreFoundation::Delegate<void(YieldHandle*)>([rec](YieldHandle*) {
            rec->OnUnloaded();
            SceneS().unloaded.Invoke(rec.get());
        }));
    return handle;
}

bool SceneManager::Load(const std::string& path) {
    std::string name = CoreFoundation::IOHelper::GetFileNameWithoutExt(path);
    // An existing record counts as success: nothing is loaded again and loaded does not fire.
    if (Find(name)) return true;
    auto rec = std::make_shared<Scene>(path);
    // Listed before the load starts and taken out again if the load fails.
    SceneS().sceneList.push_back(rec);
    if (!AssetManager::LoadScene(path)) {
        std::erase(SceneS().sceneList, rec);
        return false;
    }
    // Completes when that scene becomes the active one (nothing in the system makes it so).
    auto token = std::make_shared<int>(0);
    *token = es::SceneManager::activeSceneChanged().Add([rec, name, token](es::Scene*, es::Scene* current) {
        // Activations of other scenes are ignored and the listener keeps waiting, so true from
        // Load does not mean the record is bound yet; loaded tells that.
        if (!current || current->name() != name) return;
        // One activation is enough, so the listener removes itself. Its token exists only after
        // Add returns, which is why it is read through a shared int filled afterwards.
        es::SceneManager::activeSceneChanged().Remove(*token);
        if (rec->OnLoaded(current, true)) rec->SetActive();
        SceneS().loaded.Invoke(rec.get());
    });
    return true;
}

bool SceneManager::Unload(const std::string& path) {
    Scene::Ptr rec = Find(CoreFoundation::IOHelper::GetFileNameWithoutExt(path));
    if (!rec) return false;
    rec->OnUnload();
    // On failure the record stays listed, and neither OnUnloaded nor the event follows.
    if (!AssetManager::UnloadScene(path)) return false;
    // Removed before the event, so a handler looking the scene up by name no longer finds it; rec
    // keeps the record alive until the handlers are done.
    std::erase(SceneS().sceneList, rec);
    rec->OnUnloaded();
    SceneS().unloaded.Invoke(rec.get());
    return true;
}

void SceneManager::Update() {
    if (SceneS().sceneStrategy) SceneS().sceneStrategy->OnUpdating();
    // An update may register or remove objects: the count is read again at every step.
    for (size_t i = 0; i < SceneS().liveObjectList.size(); ++i) {
        // Read by index, since an added object may reallocate the vector and invalidate iterators.
        // An object added during the loop gets its first update in the same pass.
        LiveObject* o = SceneS().liveObjectList[i];
        if (o->IsAlive()) o->OnUpdating();
    }
}

void SceneManager::SetStrategy(ISceneStrategy* strategy) {
    // The old strategy gives up every object before the new one receives them. Both loops run over
    // copies, so a callback may add or remove objects. Null just detaches the old one.
    if (SceneS().sceneStrategy)
        for (SceneObject* o : std::vector<SceneObject*>(SceneS().sceneObjectList)) SceneS().sceneStrategy->OnRemoved(o);
    SceneS().sceneStrategy = strategy;
    if (SceneS().sceneStrategy)
        for (SceneObject* o : std::vector<SceneObject*>(SceneS().sceneObjectList)) SceneS().sceneStrategy->OnAdded(o);
}

void SceneManager::AddObject(SceneObject* sceneObject) {
    // Null and repeated registrations are ignored, so the strategy hears OnAdded once per object.
    if (!sceneObject || std::find(SceneS().sceneObjectList.begin(), SceneS().sceneObjectList.end(), sceneObject) !=
                            SceneS().sceneObjectList.end())
        return;
    SceneS().sceneObjectList.push_back(sceneObject);
    if (auto* live = dynamic_cast<LiveObject*>(sceneObject)) SceneS().liveObjectList.push_back(live);
    if (SceneS().sceneStrategy) SceneS().sceneStrategy->OnAdded(sceneObject);
}

void SceneManager::RemoveObject(SceneObject* sceneObject) {
    auto it = std::find(SceneS().sceneObjectList.begin(), SceneS().sceneObjectList.end(), sceneObject);
    if (it == SceneS().sceneObjectList.end()) return;
    SceneS().sceneObjectList.erase(it);
    // Needs the object intact: once destruction has reached the SceneObject base, the cast yields
    // null and the pointer would stay in liveObjectList.
    if (auto* live = dynamic_cast<LiveObject*>(sceneObject)) std::erase(SceneS().liveObjectList, live);
    if (SceneS().sceneStrategy) SceneS().sceneStrategy->OnRemoved(sceneObject);
}

void SceneManager::Shutdown() {
    // Walks a copy, because each record is erased from the real list before its unloaded event.
    for (auto list = SceneS().sceneList; auto& rec : list) {
        rec->OnUnload();
        std::erase(SceneS().sceneList, rec);
        rec->OnUnloaded();
        SceneS().unloaded.Invoke(rec.get());
    }
    if (SceneS().persistScene)
        if (es::Scene* persist = es::SceneManager::GetSceneByName(SceneS().persistScene->Name())) {
            std::vector<es::GameObject*> roots;
            persist->GetRootGameObjects(roots);
            es::GameObject* app = CoreFoundation::App::gameObject();
            // The application's own object lives among these roots and has to survive; the other
            // roots are destroyed.
            for (es::GameObject* go : roots)
                if (go != app) UObjectHelper::Destroy(go);
        }
    SceneS().sceneList.clear();
    SceneS().persistScene.reset();
    SceneS().currentScene.reset();
    SceneS().sceneStrategy = nullptr;
    SceneS().liveObjectList.clear();
    // Objects still registered are dropped without OnRemoved, as the strategy is already gone.
    SceneS().sceneObjectList.clear();
    // Cleared only now, so handlers have heard unloaded for each record above.
    SceneS().loaded.Clear();
    SceneS().unloaded.Clear();
    SceneS().switched.Clear();
    if (SceneS().switchToken) es::SceneManager::activeSceneChanged().Remove(SceneS().switchToken);
    // Zero means not subscribed, which lets a later Initialize add the listener again.
    SceneS().switchToken = 0;
}

}  // namespace vantor::assets
