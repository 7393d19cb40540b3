#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::CoreFoundation {

// The system's toolbox for engine objects. A destroyed object counts as null everywhere; a
// transform stands for its node when something is destroyed. Main thread only.
class UObjectHelper {
public:
    using Object = engine::Object;
    using GameObject = engine::GameObject;
    using Transform = engine::Transform;
    using Component = engine::Component;

    struct TransformData {
        engine::Vector3 pos;
        engine::Quaternion rot;
        engine::Vector3 scale;
    };

    // Kinds and lookups.
    static GameObject* GetGameObject(Object* o);
    static Transform* GetTransform(Object* o);
    static Transform* GetRoot(Transform* t);
    static Transform* FindByPath(Transform* t, std::string_view name);
    // Depth-first, inactive nodes included.
    static Transform* FindInChildren(Transform* t, std::string_view name);
    static bool IsAsset(GameObject* go);
    static bool IsAsset(Transform* t) { return t && IsAsset(t->gameObject()); }

    // Placement and hierarchy.
    static void AttachChild(Transform* parent, Transform* child, bool keepWorld = false);
    static Transform* MakeChild(std::string_view name) { return MakeChild(nullptr, name); }
    static Transform* MakeChild(Transform* t, std::string_view name);
    static void Normalize(GameObject* go) {
        if (go) Normalize(go->transform());
    }
    static void Normalize(Transform* t);
    static bool BeginKeepLocal(Transform* t);
    static void EndKeepLocal(Transform* t);
    static bool BeginKeepWorld(Transform* t);
    static void EndKeepWorld(Transform* t);
    static void SetActive(GameObject* go, bool active);
    static void SetActive(Component* c, bool active) {
        if (c) SetActive(c->gameObject(), active);
    }
    static void SyncLayer(Transform* t) { SyncLayer(t, t); }
    static void SyncLayer(GameObject* go) {
        if (go) SyncLayer(go->transform());
    }
    static void SyncLayer(Transform* src, Transform* dst);
    static void SyncLayer(GameObject* src, GameObject* dst) {
        if (src && dst) SyncLayer(src->transform(), dst->transform());
    }
    // Pre-order, depth first; stops at the first false.
    static bool Foreach(Transform* t, const std::function<bool(Transform*)>& functor);
    static bool Foreach(Transform* t, const std::function<bool(Transform* root, Transform*)>& functor) {
        return Foreach(t, t, functor);
    }

    // Making and destroying.
    static Object* Clone(const Object* original);
    static Object* Clone(const Object* original, Transform* parent);
    static Object* Clone(const Object* original, engine::Vector3 position, engine::Quaternion rotation,
                         Transform* parent);
    template <class T>
    static T* Clone(const T* original) {
        return static_cast<T*>(Clone(static_cast<const Object*>(original)));
    }
    static std::vector<Object*> Clone(const Object* original, int count);
    template <class T>
    static std::vector<T*> Clone(const T* original, int count) {
        std::vector<T*> out;
        for (int i = 0; i < count; ++i) out.push_back(Clone(original));
        return out;
    }
    static void Destroy(Object* o);
    static void DestroyImmediate(Object* o, bool allowAssets = false);

    // Components.
    static Component* GetComponent(GameObject* go, const engine::TypeInfo* type);
    template <class T>
    static T* GetComponent(GameObject* go) {
        return static_cast<T*>(GetComponent(go, &T::StaticType()));
    }
    // Breadth first from t, inactive nodes included: the shallowest match wins.
    static Component* GetComponentInChildren(Transform* t, const engine::TypeInfo& type);
    template <class T>
    static T* GetComponentInChildren(Transform* t) {
        return static_cast<T*>(GetComponentInChildren(t, T::StaticType()));
    }
    static Component* GetComponentInParent(Transform* t, const engine::TypeInfo& type, bool includeInactive);
    // Copies the registered public state of src's component of that type onto dst's.
    static bool CopyComponent(const engine::TypeInfo& type, GameObject* srcGo, GameObject* dstGo);
    static std::map<const engine::TypeInfo*, std::vector<std::string>>& ignoreProperties();

    // Moves nodes into the persistent scene through the installed scene service (nothing happens
    // without one, or before the scene manager has made "Persist").
    static void Persist(GameObject* go);
    static void Persist(Transform* t) {
        if (IsLive(t)) Persist(t->gameObject());
    }
    template <class T>
    static void Persist(const std::vector<T*>& objects) {
        for (T* o : objects) Persist(o);
    }

    // A name not yet used by any of the objects, derived from name ("name", "name 1", ...).
    static std::string UniqueName(const std::vector<Object*>& objects, std::string_view name);

private:
    static bool IsLive(const Object* o) { return o && engine::ObjectRef(o); }
    static bool Foreach(Transform* root, Transform* child, const std::function<bool(Transform*, Transform*)>& functor);
};

}  // namespace vantor::CoreFoundation
