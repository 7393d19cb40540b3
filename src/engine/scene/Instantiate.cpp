/*
 * Copies a game object, with its subtree, in two passes. CloneNode first builds the nodes and
 * components in the holding scene, recording which copy belongs to which original, and the fields
 * are copied once that map is complete. The finished copy is then named, placed while switched
 * off, and activated as the last step.
 */
#include "engine/scene/Instantiate.h"

#include <unordered_map>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/ObjectCopy.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {
namespace {

using Pairs = std::vector<std::pair<const Component*, Component*>>;

// Clones a node, then its children in the same order. `root` is set before the steps that can
// throw, so the caller's catch block can free a partial tree.
GameObject* CloneNode(const GameObject* src, Transform* parent, ObjectCopy::Map& map, Pairs& pairs, GameObject*& root) {
    GameObject* dst = GameObject::CreateDetached(src->name());
    if (parent) dst->transform()->SetParent(parent, false);
    else root = dst;
    dst->set_tag(src->tag());
    dst->set_layer(src->layer());
    dst->SetActive(src->activeSelf());
    const Transform* st = src->transform();
    Transform* dt = dst->transform();
    if (&st->GetType() != &Transform::StaticType()) {  // a UI node's transform, with its own fields
        // Adding this type deletes the plain Transform, so `dt` must be taken again before it is
        // used or entered in the map.
        dt = static_cast<Transform*>(dst->AddComponent(st->GetType()));
        pairs.emplace_back(st, dt);
    }
    dt->SetLocalPositionAndRotation(st->localPosition(), st->localRotation());
    dt->set_localScale(st->localScale());
    map[src] = dst;
    map[st] = dt;
    for (Component* c : src->components()) {
        if (c == st || c->dontSave()) continue;  // made at run time: the copy makes its own
        Component* copy = dst->AddComponent(c->GetType());
        map[c] = copy;
        pairs.emplace_back(c, copy);
    }
    for (Transform* child : st->children()) CloneNode(child->gameObject(), dt, map, pairs, root);
    return dst;
}

Object* InstantiateImpl(const Object* original, Transform* parent, const Vector3* pos, const Quaternion* rot) {
    const GameObject* srcGo = dynamic_cast<const GameObject*>(original);
    const Component* srcComp = nullptr;
    if (!srcGo) {
        srcComp = dynamic_cast<const Component*>(original);
        if (!srcComp || !srcComp->gameObject()) throw ArgumentError("Instantiate needs a game object or a component");
        srcGo = srcComp->gameObject();
    }
    ObjectCopy::Map map;
    Pairs pairs;
    GameObject* root = nullptr;
    try {
        CloneNode(srcGo, nullptr, map, pairs, root);
        // Waits for the whole tree so that `map` already holds later siblings and their components
        // when an earlier one refers to them.
        for (auto& [from, to] : pairs) ObjectCopy::CopyFields(*from, *to, map);
    } catch (...) {
        DestroyImmediate(root);  // detached and never awake: freed without callbacks
        throw;
    }
    root->set_name(srcGo->name() + "(Clone)");
    // Wake the copy only once it is complete and in place.
    bool active = root->activeSelf();
    // Switched off before it leaves the holding scene; otherwise reaching an active parent or
    // scene could run callbacks before the pose is set.
    root->SetActive(false);
    Transform* t = root->transform();
    if (parent) {
        t->SetParent(parent, false);
    } else {
        SceneManager::MoveGameObjectToScene(root, SceneManager::GetActiveScene());
    }
    // The position and rotation arrive together or not at all, so testing one covers both.
    if (pos) t->SetPositionAndRotation(*pos, *rot);
    Object* result = srcComp ? map[srcComp] : root;
    // Activation runs callbacks that may destroy the copy; the result is then null instead of a
    // dangling pointer.
    ObjectRef keep(result);
    root->SetActive(active);
    return keep.get();
}

}  // namespace

Object* Instantiate(const Object* original, Transform* parent) {
    return InstantiateImpl(original, parent, nullptr, nullptr);
}

Object* Instantiate(const Object* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return InstantiateImpl(original, parent, &position, &rotation);
}

}  // namespace vantor::engine
