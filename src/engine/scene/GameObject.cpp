/*
 * Builds scene nodes, keeps their components and active state, and finds or messages them across
 * the hierarchy. A node is active when its own flag is set, it is not being destroyed, and its
 * parent is active or, for a root, its scene is loaded; RefreshActive recomputes this downwards
 * and hands changes to Lifecycle. Callbacks run from here may move or destroy nodes and
 * components, so the code around them holds Refs or works on copies. Searches through a subtree
 * share one pre-order walk that can stop early.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "engine/runtime/MainThread.h"

namespace vantor::engine {

// The Transform goes in first because slot 0 is reserved for it: ReplaceTransform later overwrites
// that index without searching. The node starts inactive and in no scene.
GameObject::GameObject() {
    VANTOR_ASSERT_MAIN_THREAD("GameObject creation");
    transform_ = new Transform();
    transform_->owner_ = this;
    components_.push_back(transform_);
}

GameObject::~GameObject() {
    // Children first, then components last-added first so the Transform goes last.
    auto kids = transform_->children_;
    // Runs over a copy of the child list. Each child's parent link is cut before the delete, so
    // its teardown finds no way back into this half-destroyed node.
    for (Transform* child : kids) {
        child->parent_ = nullptr;
        delete child->owner_;
    }
    transform_->children_.clear();
    // The test comes before the decrement, so three components are visited as 2, 1, 0 and the body
    // never sees a wrapped unsigned index.
    for (size_t i = components_.size(); i-- > 0;) delete components_[i];
}

GameObject* GameObject::Create(std::string name) {
    Scene* s = SceneManager::GetActiveScene();
    auto* go = new GameObject();
    go->set_name(std::move(name));
    s->AddRoot(go);
    // Must follow AddRoot: a root without a loaded scene computes as inactive, and the activation
    // callbacks would not run.
    go->RefreshActive();
    return go;
}

GameObject* GameObject::CreateDetached(std::string name) {
    auto* go = new GameObject();
    go->set_name(std::move(name));
    SceneManager::HoldingScene()->AddRoot(go);
    return go;
}

// A detached node does have a scene_, the holding scene; the isLoaded test is what turns that into
// null for callers.
Scene* GameObject::scene() const { return scene_ && scene_->isLoaded() ? scene_ : nullptr; }

// Throws before assigning, so a rejected tag leaves the old one in place.
void GameObject::set_tag(const std::string& tag) {
    if (!TagManager::IsTagDefined(tag)) throw ArgumentError("tag '" + tag + "' is not defined");
    tag_ = tag;
}

void GameObject::set_layer(int layer) {
    if (layer < 0 || layer >= TagManager::kLayerCount)
        throw ArgumentError("layer " + std::to_string(layer) + " is outside 0-31");
    layer_ = layer;
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // While the node is being destroyed only the flag is stored; no activation callbacks start
    // from here.
    if (!destroying_) RefreshActive();
}

// Works out the wanted state and stops if nothing changed, which also leaves the subtree alone.
// For example, switching on a child under an inactive parent gives want = false, equal to the
// current value, so no callback runs until the parent itself becomes active and the recursion
// reaches the child.
void GameObject::RefreshActive() {
    Transform* p = transform_->parent_;
    bool want = activeSelf_ && !destroying_ && (p ? p->owner_->activeInHierarchy_ : scene_ && scene_->isLoaded());
    if (want == activeInHierarchy_) return;
    // Stored before the callbacks run, so they read the new state and a nested SetActive compares
    // against it.
    activeInHierarchy_ = want;
    Ref<GameObject> keep(this);
    // Indexed with a fresh size() each round because a callback may add components and reallocate
    // the vector, which would break iterators.
    for (size_t i = 0; i < components_.size(); ++i) {
        // The nested call has already walked the components for the newer value, so going on would
        // apply a stale one. The children are still refreshed below.
        if (activeInHierarchy_ != want) break;  // a callback flipped it back
        if (want) Lifecycle::Activated(components_[i]);
        else Lifecycle::Deactivated(components_[i]);
        // The callback destroyed this node; no member may be touched after that, not even for the
        // loop test.
        if (!keep) return;
    }
    // The children as they are now (callbacks may move them); on the stack for the usual few, so
    // that waking a pooled copy allocates nothing.
    constexpr size_t kInline = 16;
    // Up to 16 children fit in the stack array; a 17th moves the whole list to the heap vector.
    const size_t n = transform_->children_.size();
    Ref<GameObject> inlineKids[kInline];
    std::vector<Ref<GameObject>> heapKids;
    Ref<GameObject>* kids = inlineKids;
    if (n > kInline) {
        heapKids.resize(n);
        kids = heapKids.data();
    }
    // The snapshot is completed before the first child is refreshed, since that child's callbacks
    // may change children_.
    for (size_t i = 0; i < n; ++i) kids[i] = transform_->children_[i]->owner_;
    // A child destroyed by a sibling's callback reads null here, and one moved elsewhere has
    // another parent; both are skipped.
    for (size_t i = 0; i < n; ++i)
        if (GameObject* g = kids[i].get(); g && g->transform_->parent_ == transform_) g->RefreshActive();
}

// Changes only the scene pointers of the subtree. Active state depends on the scene but is not
// recomputed here; that takes a RefreshActive.
void GameObject::SetSceneRecursive(Scene* s) {
    scene_ = s;
    for (Transform* c : transform_->children_) c->owner_->SetSceneRecursive(s);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    VANTOR_ASSERT_MAIN_THREAD("GameObject.AddComponent");
    if (!type.IsSubclassOf(Component::StaticType())) throw ArgumentError("'" + type.name + "' is not a component type");
    // Refused in three cases: the plain Transform is asked for, the node's Transform was already
    // replaced, or the type has no factory. So a first UI subclass succeeds and a second one
    // throws.
    if (type.IsSubclassOf(Transform::StaticType())) {
        // A Transform subclass (a UI node's) takes the plain Transform's place.
        if (&type == &Transform::StaticType() || &transform_->GetType() != &Transform::StaticType() || !type.factory)
            throw ArgumentError("a game object has exactly one Transform");
        return ReplaceTransform(type);
    }
    if (type.isAbstract || !type.factory) throw ArgumentError("component type '" + type.name + "' cannot be created");
    if (destroying_) throw InvalidOperationError("cannot add a component to a game object being destroyed");
    std::unique_ptr<Object> obj = type.factory();
    // The subclass check above is what makes this static_cast valid; ownership passes straight
    // from one unique_ptr to the next.
    return Attach(std::unique_ptr<Component>(static_cast<Component*>(obj.release())));
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const TypeInfo* t = TypeRegistry::Instance().Find(typeName);
    if (!t) throw ArgumentError("unknown component type '" + std::string(typeName) + "'");
    return AddComponent(*t);
}

// Swaps in a Transform subclass while keeping the node's place in the hierarchy, its local pose
// and its lifecycle state. Pointers to the old Transform dangle afterwards, so callers must fetch
// it again.
Component* GameObject::ReplaceTransform(const TypeInfo& type) {
    if (destroying_) throw InvalidOperationError("cannot add a component to a game object being destroyed");
    std::unique_ptr<Object> obj = type.factory();
    auto* t = static_cast<Transform*>(obj.release());
    Transform* old = transform_;
    t->owner_ = this;
    t->parent_ = old->parent_;
    t->children_ = std::move(old->children_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the old
    // Transform is deleted.
    old->children_.clear();
    t->localPosition_ = old->localPosition_;
    t->localRotation_ = old->localRotation_;
    t->localScale_ = old->localScale_;
    for (Transform* c : t->children_) c->parent_ = t;
    // Replaced in the same position, which keeps the sibling order. A root has no parent list to
    // patch, and scenes list roots as game objects, which do not change.
    if (t->parent_) std::replace(t->parent_->children_.begin(), t->parent_->children_.end(), old, t);
    components_[0] = t;
    transform_ = t;
    t->MarkDirty();
    // No Activated call is made for the replacement, so it takes over the flags that say which
    // hooks have run.
    t->awoken_ = old->awoken_;
    t->enableCalled_ = old->enableCalled_;
    delete old;  // handles to the old Transform read null from here on
    return t;
}

// The node owns the component from the release on. On an active node Lifecycle::Activated runs
// before this returns, and if that destroys the component the Ref yields null, so AddComponent can
// return null.
Component* GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.release();
    raw->owner_ = this;
    components_.push_back(raw);
    Ref<Component> keep(raw);
    if (activeInHierarchy_) Lifecycle::Activated(raw);
    return keep.get();
}

// The Transform has index 0; null or a component of another node gives -1.
int GameObject::GetComponentIndex(const Component* c) const {
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i] == c) return int(i);
    return -1;
}

// The first match in list order wins. As the Transform is in slot 0, asking for the Component base
// type returns the Transform.
Component* GameObject::GetComponent(const TypeInfo& type) const {
    for (Component* c : components_)
        if (c->IsA(type)) return c;
    return nullptr;
}

// An unknown type name gives null here, whereas AddComponent throws for it.
Component* GameObject::GetComponent(std::string_view typeName) const {
    const TypeInfo* t = TypeRegistry::Instance().Find(typeName);
    return t ? GetComponent(*t) : nullptr;
}

void GameObject::GetComponents(const TypeInfo& type, std::vector<Component*>& out) const {
    out.clear();
    for (Component* c : components_)
        if (c->IsA(type)) out.push_back(c);
}

namespace {

// Visits the node, then its children depth first, and returns true as soon as `f` does, which ends
// the walk at every level. An inactive node cuts off its whole subtree unless includeInactive is
// set. The child lists are iterated in place, so `f` must not change the hierarchy; message
// delivery therefore collects nodes first.
template <class F>
bool Walk(const GameObject* go, bool includeInactive, F& f) {
    if (!includeInactive && !go->activeInHierarchy()) return false;
    if (f(go)) return true;
    for (Transform* c : go->transform()->children())
        if (Walk(c->gameObject(), includeInactive, f)) return true;
    return false;
}

}  // namespace

Component* GameObject::GetComponentInChildren(const TypeInfo& type, bool includeInactive) const {
    Component* found = nullptr;
    // The assignment doubles as the stop signal: a non-null result ends the walk. This node is
    // tested before its descendants.
    auto f = [&](const GameObject* g) { return (found = g->GetComponent(type)) != nullptr; };
    Walk(this, includeInactive, f);
    return found;
}

void GameObject::GetComponentsInChildren(const TypeInfo& type, bool includeInactive,
                                         std::vector<Component*>& out) const {
    out.clear();
    auto f = [&](const GameObject* g) {
        for (Component* c : g->components_)
            if (c->IsA(type)) out.push_back(c);
        // Never stops the walk, so matches from the whole subtree are gathered in pre-order.
        return false;
    };
    Walk(this, includeInactive, f);
}

Component* GameObject::GetComponentInParent(const TypeInfo& type, bool includeInactive) const {
    // Starts at this node. An inactive one is skipped rather than ending the climb: with this node
    // and its parent switched off, an active grandparent is still searched.
    for (Transform* t = transform_; t; t = t->parent())
        if (includeInactive || t->gameObject()->activeInHierarchy())
            if (Component* c = t->gameObject()->GetComponent(type)) return c;
    return nullptr;
}

void GameObject::GetComponentsInParent(const TypeInfo& type, bool includeInactive, std::vector<Component*>& out) const {
    out.clear();
    for (Transform* t = transform_; t; t = t->parent()) {
        if (!includeInactive && !t->gameObject()->activeInHierarchy()) continue;
        for (Component* c : t->gameObject()->components_)
            if (c->IsA(type)) out.push_back(c);
    }
}

int GameObject::MessageHere(std::string_view method, std::span<const Variant> args) {
    if (!activeInHierarchy_) return 0;
    // Receivers may add or destroy components, so the loop runs over a snapshot of references:
    // destroyed ones read null, and ones added meanwhile miss this message. The loop uses no
    // members, so it also survives the deletion of this node.
    std::vector<ObjectRef> comps(components_.begin(), components_.end());
    int n = 0;
    for (auto& r : comps)
        if (auto* c = static_cast<Component*>(r.get())) n += c->ReceiveMessage(method, args) ? 1 : 0;
    return n;
}

// A nil argument means a call without arguments. Otherwise the span points at `arg` itself and is
// valid only as long as that Variant lives.
static std::span<const Variant> ArgsOf(const Variant& arg) {
    return arg.IsNil() ? std::span<const Variant>() : std::span<const Variant>(&arg, 1);
}

int GameObject::SendMessage(std::string_view method, const Variant& arg) { return MessageHere(method, ArgsOf(arg)); }

int GameObject::BroadcastMessage(std::string_view method, const Variant& arg) {
    std::vector<Ref<GameObject>> nodes;
    auto f = [&](const GameObject* g) {
        nodes.emplace_back(g);
        return false;
    };
    // All nodes are collected before the first delivery. MessageHere tests the active state again,
    // so a node that an earlier receiver switched off gets nothing, and a destroyed one reads
    // null.
    Walk(this, false, f);
    int n = 0;
    for (auto& r : nodes)
        if (GameObject* g = r.get()) n += g->MessageHere(method, ArgsOf(arg));
    return n;
}

int GameObject::SendMessageUpwards(std::string_view method, const Variant& arg) {
    std::vector<Ref<GameObject>> nodes;
    // Inactive ancestors are collected too; MessageHere returns 0 for them.
    for (Transform* t = transform_; t; t = t->parent()) nodes.emplace_back(t->gameObject());
    int n = 0;
    for (auto& r : nodes)
        if (GameObject* g = r.get()) n += g->MessageHere(method, ArgsOf(arg));
    return n;
}

namespace {

// Follows path segments from `t`'s children; active nodes only, backtracking over same names.
GameObject* Follow(Transform* t, const std::vector<std::string_view>& segs, size_t i) {
    // `i` is the next segment to match, so reaching the end means `t` matched the last one. For
    // "a/b" with two children named "a", where only the second has a "b", the first try returns
    // null and the loop goes on to the second.
    if (i == segs.size()) return t->gameObject();
    for (Transform* c : t->children())
        if (c->gameObject()->activeInHierarchy() && c->gameObject()->name() == segs[i])
            if (GameObject* g = Follow(c, segs, i + 1)) return g;
    return nullptr;
}

// Walks scenes by index, then their roots in order, and stops once `f` returns true. Inactive
// roots are cut off by Walk.
template <class F>
bool EachActive(F& f) {
    for (int s = 0; s < SceneManager::sceneCount(); ++s)
        for (GameObject* root : SceneManager::GetSceneAt(s)->roots())
            if (Walk(root, false, f)) return true;
    return false;
}

}  // namespace

GameObject* GameObject::Find(std::string_view path) {
    bool rooted = !path.empty() && path[0] == '/';
    std::vector<std::string_view> segs;
    // Empty segments are dropped: "/a//b/" gives "a", "b" with `rooted` set, while "" and "/" give
    // none and return null. The segments are views into `path`.
    for (size_t pos = 0; pos <= path.size();) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        if (next > pos) segs.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    if (segs.empty()) return nullptr;
    GameObject* found = nullptr;
    if (rooted) {
        // The break leaves only the inner loop; the `!found` test is what stops the scene loop.
        for (int s = 0; s < SceneManager::sceneCount() && !found; ++s)
            for (GameObject* root : SceneManager::GetSceneAt(s)->roots())
                if (root->activeInHierarchy() && root->name() == segs[0])
                    if ((found = Follow(root->transform(), segs, 1))) break;
        return found;
    }
    // Without a leading slash the first segment may match at any depth, so "a/b" also finds x/a/b.
    // If the rest of the path fails below one "a", the walk continues to the next.
    auto f = [&](const GameObject* g) {
        if (g->name() != segs[0]) return false;
        found = Follow(g->transform(), segs, 1);
        return found != nullptr;
    };
    EachActive(f);
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    auto f = [&](const GameObject* g) {
        // Walk passes const nodes, hence the cast; the search itself changes nothing.
        if (g->tag_ == tag) found = const_cast<GameObject*>(g);
        return found != nullptr;
    };
    EachActive(f);
    return found;
}

void GameObject::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) {
    out.clear();
    auto f = [&](const GameObject* g) {
        if (g->tag_ == tag) out.push_back(const_cast<GameObject*>(g));
        return false;
    };
    EachActive(f);
}

VANTOR_DEFINE_TYPE(GameObject, "GameObject")
void GameObject::Bind(ClassBuilder<GameObject>& b) {
    using Comps = std::vector<Component*>;
    // Lambdas pick one overload under each name and take strings where the C++ methods want a
    // TypeInfo or string_view. The message bindings drop the receiver count.
    b.StaticMethod("Create", [](const std::string& name) { return GameObject::Create(name); })
        .StaticMethod("Find", [](const std::string& path) { return GameObject::Find(path); })
        .StaticMethod("FindWithTag", [](const std::string& tag) { return GameObject::FindWithTag(tag); })
        .StaticMethod("FindGameObjectsWithTag",
                      [](const std::string& tag) {
                          std::vector<GameObject*> out;
                          GameObject::FindGameObjectsWithTag(tag, out);
                          return out;
                      })
        .StaticMethod("Instantiate", [](Object* o) { return Instantiate(o); })
        .StaticMethod("Instantiate", [](Object* o, Transform* parent) { return Instantiate(o, parent); })
        .StaticMethod("Instantiate", [](Object* o, Vector3 p, Quaternion r) { return Instantiate(o, p, r); })
        .StaticMethod("Instantiate", [](Object* o, Vector3 p, Quaternion r,
                                        Transform* parent) { return Instantiate(o, p, r, parent); })
        .StaticMethod("Destroy", [](Object* o) { Destroy(o); })
        .StaticMethod("DestroyImmediate", [](Object* o) { DestroyImmediate(o); })
        .StaticMethod("DestroyImmediate", [](Object* o, bool allowAssets) { DestroyImmediate(o, allowAssets); })
        .Property("transform", &GameObject::transform)
        .Property("tag", &GameObject::tag, &GameObject::set_tag)
        .Property("layer", &GameObject::layer, &GameObject::set_layer)
        .Property("activeSelf", &GameObject::activeSelf)
        .Property("activeInHierarchy", &GameObject::activeInHierarchy)
        .Property("scene", &GameObject::scene)
        .Method("SetActive", &GameObject::SetActive)
        .Method("CompareTag", [](GameObject& g, const std::string& t) { return g.CompareTag(t); })
        .Method("AddComponent",
                [](GameObject& g, const std::string& type) { return g.AddComponent(std::string_view(type)); })
        .Method("GetComponent",
                [](GameObject& g, const std::string& type) { return g.GetComponent(std::string_view(type)); })
        .Method("GetComponents",
                [](GameObject& g, const std::string& type) {
                    Comps out;
                    // An unknown type name yields an empty list instead of an error; the other
                    // list getters below do the same.
                    if (const TypeInfo* t = TypeRegistry::Instance().Find(type)) g.GetComponents(*t, out);
                    return out;
                })
        .Method("GetComponentInChildren",
                [](GameObject& g, const std::string& type, bool includeInactive) -> Component* {
                    const TypeInfo* t = TypeRegistry::Instance().Find(type);
                    return t ? g.GetComponentInChildren(*t, includeInactive) : nullptr;
                })
        .Method("GetComponentInParent",
                [](GameObject& g, const std::string& type, bool includeInactive) -> Component* {
                    const TypeInfo* t = TypeRegistry::Instance().Find(type);
                    return t ? g.GetComponentInParent(*t, includeInactive) : nullptr;
                })
        .Method("GetComponentsInChildren",
                [](GameObject& g, const std::string& type, bool includeInactive) {
                    Comps out;
                    if (const TypeInfo* t = TypeRegistry::Instance().Find(type))
                        g.GetComponentsInChildren(*t, includeInactive, out);
                    return out;
                })
        .Method("GetComponentsInParent",
                [](GameObject& g, const std::string& type, bool includeInactive) {
                    Comps out;
                    if (const TypeInfo* t = TypeRegistry::Instance().Find(type))
                        g.GetComponentsInParent(*t, includeInactive, out);
                    return out;
                })
        .Method("SendMessage", [](GameObject& g, const std::string& m, Variant arg) { g.SendMessage(m, arg); })
        .Method("BroadcastMessage",
                [](GameObject& g, const std::string& m, Variant arg) { g.BroadcastMessage(m, arg); })
        .Method("SendMessageUpwards",
                [](GameObject& g, const std::string& m, Variant arg) { g.SendMessageUpwards(m, arg); });
}

}  // namespace vantor::engine
