/*
 * Finds and creates transforms by path, holds a pose across a change, walks subtrees, and clones,
 * destroys and copies objects and components. Many methods pass their arguments through Live
 * first, so a null or destroyed object leads to null, false or no action. One UObjectHelperState
 * is shared by them all: pose records last from a Begin call to its End call, ignore lists stay
 * for CopyComponent, and the search lists are empty between calls. As those lists are shared, a
 * search must not be entered again while it is running.
 */
#include "framework/helpers/UObjectHelper.h"

#include "framework/application/AppServices.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Application.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Scene.h"
#include "framework/helpers/StringHelper.h"

namespace vantor::CoreFoundation {

using namespace vantor::engine;

namespace {
struct UObjectHelperState {
    // One record per transform, used by both the local and the world pair. It does not note which
    // space it holds, so a Begin must be closed by the End of the same space.
    std::map<Transform*, UObjectHelper::TransformData> keepData;
    // Reused frontier lists of the breadth-first search.
    std::vector<Transform*> searching, waitting;
    // Scratch list that keeps its capacity between queries. Whoever fills it empties it before
    // returning, so no component pointers linger here.
    std::vector<Component*> componentCache;
    // Keyed by the exact runtime type: a list entered for a base type does not apply to types
    // derived from it.
    std::map<const TypeInfo*, std::vector<std::string>> ignoreProperties;
};
engine::StateSlot<UObjectHelperState> uobjectHelperState;
UObjectHelperState& UObjectHelperS() { return uobjectHelperState.Get("UObjectHelper"); }
std::map<Transform*, UObjectHelper::TransformData>& KeepDataMap() { return UObjectHelperS().keepData; }
std::vector<Transform*>& SearchingList() { return UObjectHelperS().searching; }
std::vector<Transform*>& WaittingList() { return UObjectHelperS().waitting; }
std::vector<Component*>& ComponentListCache() { return UObjectHelperS().componentCache; }
// Alive: non-null and not destroyed.
template <class T>
T* Live(T* o) {
    return o && Ref<Object>(o) ? o : nullptr;
}
}  // namespace

VANTOR_STATE(kUObjectHelperState, "UObjectHelper", uobjectHelperState);

GameObject* UObjectHelper::GetGameObject(Object* o) {
    if (!Live(o)) return nullptr;
    if (o->IsA<GameObject>()) return static_cast<GameObject*>(o);
    if (o->IsA<Component>()) return static_cast<Component*>(o)->gameObject();
    return nullptr;
}

Transform* UObjectHelper::GetTransform(Object* o) {
    if (!Live(o)) return nullptr;
    if (o->IsA<Transform>()) return static_cast<Transform*>(o);
    if (o->IsA<GameObject>()) return static_cast<GameObject*>(o)->transform();
    if (o->IsA<Component>()) return static_cast<Component*>(o)->transform();
    return nullptr;
}

Transform* UObjectHelper::GetRoot(Transform* t) {
    if (!Live(t)) return nullptr;
    while (t->parent()) t = t->parent();
    return t;
}

Transform* UObjectHelper::FindByPath(Transform* t, std::string_view name) {
    if (!Live(t)) {
        // With no live starting point the name is looked up through GameObject::Find instead of
        // relative to a transform.
        GameObject* go = GameObject::Find(name);
        return go ? go->transform() : nullptr;
    }
    return t->Find(name);
}

Transform* UObjectHelper::FindInChildren(Transform* t, std::string_view name) {
    if (!Live(t)) return nullptr;
    // The node's own Find goes first, then each child's subtree in order, depth first. The name is
    // passed down unchanged, so a path such as "a/b" is tried relative to each node visited.
    if (Transform* hit = t->Find(name)) return hit;
    for (Transform* c : t->children())
        if (Transform* hit = FindInChildren(c, name)) return hit;
    return nullptr;
}

bool UObjectHelper::IsAsset(GameObject* go) {
    if (!Live(go)) return false;
    Scene* s = go->scene();
    // A live object counts as an asset when it has no scene or its scene is not loaded.
    return !s || !s->isLoaded();
}

void UObjectHelper::AttachChild(Transform* parent, Transform* child, bool keepWorld) {
    if (!Live(child)) return;
    child->SetParent(Live(parent), keepWorld);
}

Transform* UObjectHelper::MakeChild(Transform* t, std::string_view name) {
    t = Live(t);
    // A path that already resolves is returned as it is. Otherwise the loop walks it part by part
    // and creates what is lacking: for "a/b/c" with only "a" present, it steps to "a", creates "b"
    // under it, then "c" under "b".
    if (Transform* found = FindByPath(t, name)) return found;
    Transform* current = t;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string part(name.substr(start, slash - start));
        start = slash + 1;
        // True only for the first part when t is null or destroyed. That part is sought by
        // GameObject::Find and, if absent, created without a parent; current is set from then on.
        if (!current) {
            GameObject* go = GameObject::Find(part);
            current = (go ? go : GameObject::Create(part))->transform();
        } else {
            Transform* child = current->Find(part);
            if (!child) {
                child = GameObject::Create(part)->transform();
                // Passing false for keepWorld leaves the new object's local values alone, so it is
                // placed relative to its parent.
                AttachChild(current, child, false);
            }
            current = child;
        }
        if (slash == name.size()) break;
    }
    return current;
}

void UObjectHelper::Normalize(Transform* t) {
    if (!Live(t)) return;
    t->set_localPosition(Vector3(0, 0, 0));
    t->set_localRotation(Quaternion::identity());
    t->set_localScale(Vector3(1, 1, 1));
}

bool UObjectHelper::BeginKeepLocal(Transform* t) {
    // A second Begin on the same transform is refused and the first pose kept. Call End only if
    // Begin returned true, or a nested user would consume the outer record.
    if (!Live(t) || KeepDataMap().count(t)) return false;
    KeepDataMap()[t] = TransformData{t->localPosition(), t->localRotation(), t->localScale()};
    return true;
}

void UObjectHelper::EndKeepLocal(Transform* t) {
    auto it = KeepDataMap().find(t);
    if (it == KeepDataMap().end()) return;
    if (Live(t)) {
        t->set_localPosition(it->second.pos);
        t->set_localRotation(it->second.rot);
        t->set_localScale(it->second.scale);
    }
    // The record goes even when the transform has died, so the map does not hold on to a dead key.
    KeepDataMap().erase(it);
}

bool UObjectHelper::BeginKeepWorld(Transform* t) {
    if (!Live(t) || KeepDataMap().count(t)) return false;
    KeepDataMap()[t] = TransformData{t->position(), t->rotation(), t->lossyScale()};
    return true;
}

void UObjectHelper::EndKeepWorld(Transform* t) {
    auto it = KeepDataMap().find(t);
    if (it == KeepDataMap().end()) return;
    // Position and rotation are put back in world space; the saved scale is not written.
    if (Live(t)) {
        t->set_position(it->second.pos);
        t->set_rotation(it->second.rot);
    }
    KeepDataMap().erase(it);
}

void UObjectHelper::SetActive(GameObject* go, bool active) {
    if (!Live(go)) return;
    if (go->activeSelf() != active) go->SetActive(active);
}

void UObjectHelper::SyncLayer(Transform* src, Transform* dst) {
    if (!Live(src) || !Live(dst)) return;
    const int layer = src->gameObject()->layer();
    Foreach(dst, [layer](Transform* t) {
        t->gameObject()->set_layer(layer);
        return true;
    });
}

bool UObjectHelper::Foreach(Transform* t, const std::function<bool(Transform*)>& functor) {
    if (!Live(t)) return false;
    // The parent is visited before its children, and children() is read only after the functor has
    // run. A false from the functor passes up through every level and ends the whole walk, not
    // just this branch.
    if (!functor(t)) return false;
    for (Transform* c : t->children())
        if (!Foreach(c, functor)) return false;
    return true;
}

bool UObjectHelper::Foreach(Transform* root, Transform* child,
                            const std::function<bool(Transform*, Transform*)>& functor) {
    if (!Live(child)) return false;
    // root is handed to the functor unchanged and is not checked for being alive; the walk itself
    // starts at child.
    if (!functor(root, child)) return false;
    for (Transform* c : child->children())
        if (!Foreach(root, c, functor)) return false;
    return true;
}

Object* UObjectHelper::Clone(const Object* original) { return Instantiate(original); }
Object* UObjectHelper::Clone(const Object* original, Transform* parent) { return Instantiate(original, parent); }
Object* UObjectHelper::Clone(const Object* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return Instantiate(original, position, rotation, parent);
}

std::vector<Object*> UObjectHelper::Clone(const Object* original, int count) {
    std::vector<Object*> out;
    for (int i = 0; i < count; ++i) out.push_back(Clone(original));
    return out;
}

void UObjectHelper::Destroy(Object* o) {
    if (!Live(o)) return;
    if (!Application::isPlaying()) {
        engine::DestroyImmediate(o);
        return;
    }
    // A Transform stands for its whole game object here, so the object is what gets destroyed.
    if (o->IsA<Transform>()) o = static_cast<Transform*>(o)->gameObject();
    engine::Destroy(o);
}

void UObjectHelper::DestroyImmediate(Object* o, bool) {
    if (!Live(o)) return;
    if (o->IsA<Transform>()) o = static_cast<Transform*>(o)->gameObject();
    engine::DestroyImmediate(o);
}

Component* UObjectHelper::GetComponent(GameObject* go, const TypeInfo* type) {
    if (!Live(go) || !type) return nullptr;
    auto& cache = ComponentListCache();
    go->GetComponents(*type, cache);
    Component* hit = nullptr;
    for (Component* c : cache)
        if (Live(c) && c->IsA(*type)) {
            hit = c;
            break;
        }
    // Emptied on both the hit and the miss path; hit is a copy of the pointer and is unaffected.
    cache.clear();
    return hit;
}

Component* UObjectHelper::GetComponentInChildren(Transform* t, const TypeInfo& type) {
    if (!Live(t)) return nullptr;
    auto& searching = SearchingList();
    auto& waitting = WaittingList();
    searching.push_back(t);
    // Breadth first, one depth per pass, so the shallowest match wins. With B and C under A, and D
    // under B, the passes look at [A], [B, C] and [D]: a match on C beats one on D.
    for (;;) {
        for (Transform* s : searching) {
            if (Component* c = s->gameObject()->GetComponent(type)) {
                // Both lists must be emptied before this early return, or the next search would
                // begin with leftovers from this one.
                searching.clear();
                waitting.clear();
                return c;
            }
            for (Transform* child : s->children()) waitting.push_back(child);
        }
        searching.clear();
        if (waitting.empty()) return nullptr;
        // searching was just cleared, so after the swap it holds the next depth and waitting is
        // empty again, with both buffers reused.
        std::swap(searching, waitting);
    }
}

Component* UObjectHelper::GetComponentInParent(Transform* t, const TypeInfo& type, bool includeInactive) {
    if (!Live(t)) return nullptr;
    if (!includeInactive) return t->gameObject()->GetComponentInParent(type, false);
    // With inactive objects included, all matches are collected into the shared list and the first
    // one is taken.
    auto& cache = ComponentListCache();
    t->gameObject()->GetComponentsInParent(type, true, cache);
    Component* hit = cache.empty() ? nullptr : cache.front();
    cache.clear();
    return hit;
}

std::map<const TypeInfo*, std::vector<std::string>>& UObjectHelper::ignoreProperties() {
    return UObjectHelperS().ignoreProperties;
}

bool UObjectHelper::CopyComponent(const TypeInfo& type, GameObject* srcGo, GameObject* dstGo) {
    if (!Live(srcGo) || !Live(dstGo) || srcGo == dstGo) return false;
    Component* src = srcGo->GetComponent(type);
    if (!src) return false;
    // type may be a base of what was found; from here on the source's actual type decides what is
    // added and copied.
    const TypeInfo& t = src->GetType();
    Component* dst = dstGo->GetComponent(t);
    // A component of a derived type also answers GetComponent, so the types are compared by
    // address. Only an exact match is overwritten in place; otherwise a new component is added.
    if (!dst || &dst->GetType() != &t) dst = dstGo->AddComponent(t);
    if (!dst) return false;
    // Looked up once before the loop. Insertions into a std::map leave iterators valid, but a
    // setter that erased this type's entry would break it.
    const auto ignored = ignoreProperties().find(&t);
    for (const PropertyInfo* p : t.AllProperties()) {
        // Copying needs both accessors, so read-only and write-only properties are passed over, as
        // are static and non-public ones.
        if (!p->isPublic() || p->isStatic() || !p->get || !p->set) continue;
        // The name and ignore-list tests apply to properties only; a public field is copied even
        // if its name is listed.
        if (!p->isField()) {
            if (p->name == "name") continue;
            if (ignored != ignoreProperties().end() &&
                std::find(ignored->second.begin(), ignored->second.end(), p->name) != ignored->second.end())
                continue;
        }
        const Variant a = p->get(src), b = p->get(dst);
        // Skipping here spares the destination a setter call that would assign the object it
        // already refers to.
        if (a.kind() == VariantKind::Object && a == b) continue;  // the same reference
        // A float property that differs only by rounding noise is left alone.
        if (!p->isField() && p->shape && p->shape->scalar == ScalarType::Float && a.IsNumeric() && b.IsNumeric() &&
            Mathf::Approximately(float(a.AsNumber()), float(b.AsNumber())))
            continue;
        p->set(dst, a);
    }
    return true;
}

std::string UObjectHelper::UniqueName(const std::vector<Object*>& objects, std::string_view name) {
    // Null entries count as having an empty name, so they do not block a non-empty candidate.
    return StringHelper::UniqueName<Object*>(std::span<Object* const>(objects), name,
                                             [](Object* const& o) { return o ? o->name() : std::string(); });
}

void UObjectHelper::Persist(GameObject* go) {
    if (!IsLive(go)) return;
    // Needs current AppServices whose scenes member is set, since it is dereferenced without a
    // test.
    AppServices::Current().scenes->PersistNode(go);
}

}  // namespace vantor::CoreFoundation
