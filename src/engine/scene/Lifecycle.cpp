#include "engine/scene/Lifecycle.h"

#include <exception>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/runtime/MainThread.h"

namespace vantor::engine {
namespace {

struct LifecycleState {
    std::vector<Behaviour*> listed;  // enabled behaviours in the order they were enabled; holes are null
    size_t holes = 0;
    int iterating = 0;
    bool unstarted = false;  // a behaviour listed since the last Start pass may not have started
    std::vector<ObjectRef> pending;
    std::vector<ObjectRef> batch;
    std::vector<std::pair<int, Lifecycle::ObjectDestroyer>> destroyers;
    int nextToken = 1;

    // After the scenes' Clear has destroyed every node: behaviours still listed (none, unless a
    // later state keeps one alive) forget their place, so that their end unlists nothing.
    void Clear() {
        pending.clear();
        batch.clear();
        Lifecycle::UnlistAll();
        destroyers.clear();
    }
};

StateSlot<LifecycleState> lifecycleState;

LifecycleState& LifecycleS() { return lifecycleState.Get("Lifecycle"); }

}  // namespace

VANTOR_STATE(kLifecycleState, "Lifecycle", lifecycleState);

// Removes the holes left by disabled behaviours, keeping the order.
void Lifecycle::Compact() {
    LifecycleState& s = LifecycleS();
    if (s.iterating || !s.holes) return;
    size_t w = 0;
    for (size_t r = 0; r < s.listed.size(); ++r) {
        if (Behaviour* b = s.listed[r]) {
            b->listIndex_ = int32_t(w);
            s.listed[w++] = b;
        }
    }
    s.listed.resize(w);
    s.holes = 0;
}

template <class F>
void Lifecycle::ForEachListed(F f) {
    LifecycleState& s = LifecycleS();
    ++s.iterating;
    size_t n = s.listed.size();  // behaviours enabled during the pass wait for the next one
    for (size_t i = 0; i < n; ++i)
        if (Behaviour* b = s.listed[i]) f(b);
    --s.iterating;
    Compact();
}

void Lifecycle::Report(const Object* who, const char* what, const std::exception& e) {
    Console::Exception(std::string(what) + " of " + (who ? who->ToString() : "?") + ": " + e.what());
}

void Lifecycle::List(Behaviour* b) {
    LifecycleState& s = LifecycleS();
    b->listIndex_ = int32_t(s.listed.size());
    s.listed.push_back(b);
    if (!b->started_) s.unstarted = true;
}

void Lifecycle::Unlist(Behaviour* b) {
    if (b->listIndex_ < 0) return;
    // A behaviour listed by another runtime (one nested or gone) has no place in this one's list.
    LifecycleState* current = lifecycleState.TryGet();
    if (!current || size_t(b->listIndex_) >= current->listed.size() || current->listed[b->listIndex_] != b) {
        b->listIndex_ = -1;
        return;
    }
    LifecycleState& s = *current;
    s.listed[b->listIndex_] = nullptr;
    b->listIndex_ = -1;
    ++s.holes;
    if (s.holes > 64 && s.holes * 2 > s.listed.size()) Compact();
}

void Lifecycle::Activated(Component* c) {
    Ref<Component> keep(c);
    if (c->destroyed_) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        Guarded(c, "Awake", [&] { c->Awake(); });
        if (!keep || !c->owner_->activeInHierarchy_ || c->destroyed_) return;
    }
    if (c->enableCalled_) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->enabled_) Enable(b);
    } else {
        c->enableCalled_ = true;
        Guarded(c, "OnEnable", [&] { c->OnEnable(); });
    }
}

void Lifecycle::Deactivated(Component* c) {
    if (!c->enableCalled_) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        Disable(b);
        b->StopAllCoroutines();
    } else {
        c->enableCalled_ = false;
        Guarded(c, "OnDisable", [&] { c->OnDisable(); });
    }
}

void Lifecycle::Enable(Behaviour* b) {
    b->enableCalled_ = true;
    List(b);
    Guarded(b, "OnEnable", [&] { b->OnEnable(); });
}

void Lifecycle::Disable(Behaviour* b) {
    b->enableCalled_ = false;
    Unlist(b);
    Guarded(b, "OnDisable", [&] { b->OnDisable(); });
}

void Lifecycle::RunFixedUpdate() {
    ForEachListed([](Behaviour* b) {
        if (b->started_) Guarded(b, "FixedUpdate", [&] { b->FixedUpdate(); });
    });
}

void Lifecycle::RunStartAndUpdate() {
    // A steady frame has nothing to start: the walk runs only after a listing. Those listed while
    // it runs set the flag again and start next frame, as before.
    if (LifecycleState& s = LifecycleS(); s.unstarted) {
        s.unstarted = false;
        ForEachListed([](Behaviour* b) {
            if (!b->started_) {
                b->started_ = true;
                Guarded(b, "Start", [&] { b->Start(); });
            }
        });
    }
    ForEachListed([](Behaviour* b) {
        if (b->started_) Guarded(b, "Update", [&] { b->Update(); });
    });
}

void Lifecycle::RunLateUpdate() {
    ForEachListed([](Behaviour* b) {
        if (b->started_) Guarded(b, "LateUpdate", [&] { b->LateUpdate(); });
    });
}

void Lifecycle::ApplicationPause(bool paused) {
    ForEachListed([&](Behaviour* b) { Guarded(b, "OnApplicationPause", [&] { b->OnApplicationPause(paused); }); });
}

void Lifecycle::ApplicationFocus(bool focused) {
    ForEachListed([&](Behaviour* b) { Guarded(b, "OnApplicationFocus", [&] { b->OnApplicationFocus(focused); }); });
}

void Lifecycle::ApplicationQuit() {
    ForEachListed([](Behaviour* b) { Guarded(b, "OnApplicationQuit", [&] { b->OnApplicationQuit(); }); });
}

void Lifecycle::UnlistAll() {
    LifecycleState& s = LifecycleS();
    for (Behaviour* b : s.listed)
        if (b) b->listIndex_ = -1;
    s.listed.clear();
    s.holes = 0;
    s.unstarted = false;
}

size_t Lifecycle::enabledBehaviourCount() { return LifecycleS().listed.size() - LifecycleS().holes; }
size_t Lifecycle::pendingDestroyCount() { return LifecycleS().pending.size(); }

void Lifecycle::ProcessDestroys() {
    LifecycleState& s = LifecycleS();
    // OnDestroy may queue more; a bounded number of rounds keeps a faulty component from looping.
    for (int round = 0; round < 64 && !s.pending.empty(); ++round) {
        s.batch.swap(s.pending);
        for (ObjectRef& r : s.batch)
            if (Object* o = r.get()) DestroyImmediate(o);
        s.batch.clear();
    }
}

int Lifecycle::AddObjectDestroyer(ObjectDestroyer d) {
    LifecycleState& s = LifecycleS();
    s.destroyers.emplace_back(s.nextToken, std::move(d));
    return s.nextToken++;
}

void Lifecycle::RemoveObjectDestroyer(int token) {
    std::erase_if(LifecycleS().destroyers, [&](auto& e) { return e.first == token; });
}

void Destroy(Object* obj) {
    VANTOR_ASSERT_MAIN_THREAD("Destroy");
    if (!obj || obj->destroyRequested()) return;
    if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
    if (!obj || obj->destroyRequested()) return;
    obj->MarkDestroyRequested();
    LifecycleS().pending.push_back(ObjectRef(obj));
}

void DestroyImmediate(Object* obj, bool allowDestroyingAssets) {
    VANTOR_ASSERT_MAIN_THREAD("DestroyImmediate");
    if (!obj) return;
    if (auto* t = dynamic_cast<Transform*>(obj)) {
        if (t->gameObject()) Lifecycle::DestroyGameObjectNow(t->gameObject());
    } else if (auto* go = dynamic_cast<GameObject*>(obj)) {
        Lifecycle::DestroyGameObjectNow(go);
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
        Lifecycle::DestroyComponentNow(c);
    } else {
        auto owners = LifecycleS().destroyers;  // a destroyer may add or remove others
        for (auto& [token, d] : owners)
            if (d(obj, allowDestroyingAssets)) return;
        Console::Warning("DestroyImmediate: no owner frees " + obj->ToString());
    }
}

void Lifecycle::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    GameObject* go = c->owner_;
    if (go && go->destroying_) return;  // the node's own destruction takes care of it
    Ref<Component> keep(c);
    if (c->enableCalled_) Deactivated(c);
    c->destroyed_ = true;
    if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
    if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllCoroutines();
    if (!keep) return;
    if (go) std::erase(go->components_, c);
    delete c;
}

void Lifecycle::DestroyGameObjectNow(GameObject* go) {
    if (go->destroying_) return;
    Ref<GameObject> keep(go);
    // Pre-order snapshot of the subtree; every node is marked so nested destroys wait for this one.
    std::vector<Ref<GameObject>> nodes;
    std::vector<GameObject*> stack{go};
    while (!stack.empty()) {
        GameObject* n = stack.back();
        stack.pop_back();
        n->destroying_ = true;
        nodes.push_back(n);
        auto kids = n->transform()->children();
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]->gameObject());
    }
    for (auto& r : nodes) {
        GameObject* n = r.get();
        if (!n || !n->activeInHierarchy_) continue;
        n->activeInHierarchy_ = false;
        for (size_t i = 0; i < n->components_.size(); ++i) Deactivated(n->components_[i]);
    }
    for (auto& r : nodes) {
        GameObject* n = r.get();
        if (!n) continue;
        for (size_t i = 0; i < n->components_.size(); ++i) {
            Component* c = n->components_[i];
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
            if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllCoroutines();
        }
    }
    if (!keep) return;
    go->transform()->Unlink();
    delete go;
}

}  // namespace vantor::engine
