#include "engine/scene/SceneManager.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Console.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {
namespace {

struct PendingOp {
    std::shared_ptr<AsyncOperation> op;
    bool unload = false;
    std::string nameOrPath;  // load
    LoadSceneMode mode = LoadSceneMode::Single;
    bool read = false;
    SceneContent content;
    Ref<Scene> scene;  // unload
};

struct SceneState {
    std::vector<std::unique_ptr<Scene>> loaded;
    std::vector<std::unique_ptr<PendingOp>> ops;
    Scene* active = nullptr;
    std::unique_ptr<Scene> holding;
    SceneManager::SceneSource source;
    SceneEvent<Scene*, LoadSceneMode> loadedEvent;
    SceneEvent<Scene*> unloadedEvent;
    SceneEvent<Scene*, Scene*> activeChangedEvent;

    // Destroys every scene object (OnDisable, OnDestroy) while the states they use (render lists,
    // physics, routines, script references) are all still there; the listeners go first, their
    // owners being cleared already.
    void Clear();
};

StateSlot<SceneState> sceneState;

SceneState& ScenesS() { return sceneState.Get("Scenes"); }

}  // namespace

VANTOR_STATE(kSceneState, "Scenes", sceneState);

SceneEvent<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() { return ScenesS().loadedEvent; }
SceneEvent<Scene*>& SceneManager::sceneUnloaded() { return ScenesS().unloadedEvent; }
SceneEvent<Scene*, Scene*>& SceneManager::activeSceneChanged() { return ScenesS().activeChangedEvent; }

SceneContent::SceneContent(SceneContent&& o) noexcept
    : name(std::move(o.name)), path(std::move(o.path)), roots(std::move(o.roots)) {
    o.roots.clear();
}

SceneContent& SceneContent::operator=(SceneContent&& o) noexcept {
    if (this != &o) {
        for (GameObject* g : roots) DestroyImmediate(g);
        name = std::move(o.name);
        path = std::move(o.path);
        roots = std::move(o.roots);
        o.roots.clear();
    }
    return *this;
}

SceneContent::~SceneContent() {
    for (GameObject* g : roots) DestroyImmediate(g);
}

Scene* SceneManager::HoldingScene() {
    SceneState& s = ScenesS();
    if (!s.holding) {
        s.holding.reset(new Scene());
        s.holding->set_name("(detached)");
    }
    return s.holding.get();
}

int SceneManager::sceneCount() { return int(ScenesS().loaded.size()); }

Scene* SceneManager::GetSceneAt(int index) {
    SceneState& s = ScenesS();
    if (index < 0 || index >= int(s.loaded.size()))
        throw ArgumentError("scene index " + std::to_string(index) + " is out of range");
    return s.loaded[index].get();
}

Scene* SceneManager::GetActiveScene() {
    SceneState& s = ScenesS();
    if (!s.active) {
        if (s.loaded.empty()) CreateScene("Untitled");
        s.active = s.loaded.front().get();
    }
    return s.active;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    SceneState& s = ScenesS();
    if (!scene || !scene->isLoaded() || scene->unloading_) return false;
    Scene* old = s.active;
    s.active = scene;
    if (old != scene) ScenesS().activeChangedEvent.Invoke(old, scene);
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (auto& sc : ScenesS().loaded)
        if (sc->name() == name) return sc.get();
    return nullptr;
}

Scene* SceneManager::GetSceneByPath(std::string_view path) {
    for (auto& sc : ScenesS().loaded)
        if (sc->path() == path) return sc.get();
    return nullptr;
}

Scene* SceneManager::CreateScene(std::string name) {
    if (name.empty()) throw ArgumentError("a scene needs a name");
    if (GetSceneByName(name)) throw ArgumentError("a scene named '" + name + "' is already loaded");
    SceneState& s = ScenesS();
    std::unique_ptr<Scene> sc(new Scene());
    sc->set_name(std::move(name));
    sc->loaded_ = true;
    Scene* raw = sc.get();
    s.loaded.push_back(std::move(sc));
    if (!s.active) s.active = raw;
    return raw;
}

void SceneManager::SetSceneSource(SceneSource src) { ScenesS().source = std::move(src); }

Scene* SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
    SceneState& s = ScenesS();
    if (!s.source) throw InvalidOperationError("no scene content source is set");
    SceneContent content = s.source(nameOrPath);  // throws before anything changes
    return Attach(std::move(content), mode);
}

Scene* SceneManager::Attach(SceneContent content, LoadSceneMode mode) {
    SceneState& s = ScenesS();
    if (mode == LoadSceneMode::Single) {
        while (!s.loaded.empty()) UnloadNow(s.loaded.back().get());
        s.active = nullptr;
    }
    std::unique_ptr<Scene> sc(new Scene());
    sc->set_name(content.name);
    sc->path_ = content.path;
    sc->loaded_ = true;
    Scene* scene = sc.get();
    s.loaded.push_back(std::move(sc));
    std::vector<GameObject*> roots = std::move(content.roots);
    content.roots.clear();
    for (GameObject* g : roots) {
        g->transform()->Unlink();
        scene->AddRoot(g);
    }
    if (!s.active) s.active = scene;
    Ref<Scene> keep(scene);
    for (GameObject* g : roots) {
        Ref<GameObject> r(g);
        if (r) r->RefreshActive();
        if (!keep) return nullptr;
    }
    ScenesS().loadedEvent.Invoke(scene, mode);
    return keep.get();
}

void SceneManager::UnloadNow(Scene* scene) {
    SceneState& s = ScenesS();
    scene->unloading_ = true;
    std::vector<Ref<GameObject>> roots(scene->roots_.begin(), scene->roots_.end());
    for (auto& r : roots)
        if (GameObject* g = r.get()) DestroyImmediate(g);
    auto it = std::find_if(s.loaded.begin(), s.loaded.end(), [&](auto& p) { return p.get() == scene; });
    if (it == s.loaded.end()) return;
    std::unique_ptr<Scene> owned = std::move(*it);
    s.loaded.erase(it);
    scene->loaded_ = false;
    if (s.active == scene) {
        s.active = s.loaded.empty() ? nullptr : s.loaded.front().get();
        if (s.active) ScenesS().activeChangedEvent.Invoke(scene, s.active);
    }
    ScenesS().unloadedEvent.Invoke(scene);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string nameOrPath, LoadSceneMode mode) {
    auto p = std::make_unique<PendingOp>();
    p->op = std::make_shared<AsyncOperation>();
    p->nameOrPath = std::move(nameOrPath);
    p->mode = mode;
    auto op = p->op;
    ScenesS().ops.push_back(std::move(p));
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    if (!scene || !scene->isLoaded() || scene->unloading_) return nullptr;
    if (sceneCount() <= 1) {
        Console::Warning("cannot unload '" + scene->name() + "': it is the last loaded scene");
        return nullptr;
    }
    scene->unloading_ = true;
    auto p = std::make_unique<PendingOp>();
    p->op = std::make_shared<AsyncOperation>();
    p->unload = true;
    p->scene = scene;
    auto op = p->op;
    ScenesS().ops.push_back(std::move(p));
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    return UnloadSceneAsync(GetSceneByName(name));
}

void SceneManager::UpdateOperations() {
    SceneState& s = ScenesS();
    // Operations started meanwhile (by completion callbacks) wait for the next frame.
    size_t n = s.ops.size();
    std::vector<std::unique_ptr<PendingOp>> done;
    for (size_t i = 0; i < n && i < s.ops.size(); ++i) {
        PendingOp& p = *s.ops[i];
        if (p.unload) {
            if (Scene* sc = p.scene.get()) UnloadNow(sc);
        } else {
            if (!p.read) {
                p.read = true;
                try {
                    if (!s.source) throw InvalidOperationError("no scene content source is set");
                    p.content = s.source(p.nameOrPath);
                } catch (const std::exception& e) {
                    Console::Error("scene '" + p.nameOrPath + "' was not loaded: " + e.what());
                    p.unload = true;  // finished, nothing to attach
                }
                if (!p.unload) p.op->SetProgress(0.9f);
            }
            if (!p.unload) {
                if (!p.op->allowSceneActivation) continue;
                Attach(std::move(p.content), p.mode);
            }
        }
        p.op->SetProgress(1.0f);
        done.push_back(std::move(s.ops[i]));
    }
    std::erase_if(s.ops, [](auto& p) { return !p; });
    for (auto& p : done) p->op->Complete();
}

void SceneManager::UnloadAll() {
    SceneState& s = ScenesS();
    while (!s.loaded.empty()) UnloadNow(s.loaded.back().get());
    s.active = nullptr;
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene* scene) {
    if (!go) throw ArgumentError("no game object to move");
    if (!scene || !scene->isLoaded()) throw ArgumentError("the target scene is not loaded");
    if (go->transform()->parent()) throw ArgumentError("only a root game object can move to another scene");
    if (go->scene_ == scene) return;
    go->transform()->Unlink();
    scene->AddRoot(go);
    go->RefreshActive();
}

void SceneState::Clear() {
    loadedEvent.Clear();
    unloadedEvent.Clear();
    activeChangedEvent.Clear();
    Lifecycle::ProcessDestroys();
    ops.clear();
    SceneManager::UnloadAll();
    if (holding) {
        std::vector<Ref<GameObject>> roots(holding->roots().begin(), holding->roots().end());
        for (auto& r : roots)
            if (GameObject* g = r.get()) DestroyImmediate(g);
    }
    Lifecycle::ProcessDestroys();
    source = nullptr;
}

VANTOR_DEFINE_STATIC_LIBRARY(SceneManager, "SceneManager")
void SceneManager::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<int>("sceneCount", [] { return SceneManager::sceneCount(); })
        .StaticMethod("GetActiveScene", [] { return SceneManager::GetActiveScene(); })
        .StaticMethod("SetActiveScene", [](Scene* s) { return SceneManager::SetActiveScene(s); })
        .StaticMethod("GetSceneAt", [](int i) { return SceneManager::GetSceneAt(i); })
        .StaticMethod("GetSceneByName", [](const std::string& n) { return SceneManager::GetSceneByName(n); })
        .StaticMethod("CreateScene", [](const std::string& n) { return SceneManager::CreateScene(n); })
        .StaticMethod("LoadScene", [](const std::string& n) { return SceneManager::LoadScene(n); })
        .StaticMethod("LoadScene", [](const std::string& n, LoadSceneMode m) { return SceneManager::LoadScene(n, m); })
        .StaticMethod("LoadSceneAsync", [](const std::string& n) { return SceneManager::LoadSceneAsync(n); })
        .StaticMethod("LoadSceneAsync",
                      [](const std::string& n, LoadSceneMode m) { return SceneManager::LoadSceneAsync(n, m); })
        .StaticMethod("UnloadSceneAsync", [](Scene* s) { return SceneManager::UnloadSceneAsync(s); })
        .StaticMethod("MoveGameObjectToScene",
                      [](GameObject* g, Scene* s) { SceneManager::MoveGameObjectToScene(g, s); });
}

}  // namespace vantor::engine
