#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Variant.h"
#include "engine/scene/Component.h"

namespace vantor::engine {

class Scene;
class Transform;

// A scene node: name, tag, layer, own active flag, one Transform and an ordered list of components.
// Its scene (or, for the children, its root) owns it; hold a Ref<GameObject> elsewhere.
class GameObject final : public Object {
    VANTOR_OBJECT(GameObject, Object)
public:
    // A new node, root of the active scene.
    static GameObject* Create(std::string name = "GameObject");
    // A new node in no scene: inactive in the hierarchy until attached (templates, file loaders).
    // It is freed by DestroyImmediate or when the scenes are reset.
    static GameObject* CreateDetached(std::string name = "GameObject");
    ~GameObject() override;

    Transform* transform() const { return transform_; }
    // The loaded scene the node is in; null for a detached node.
    Scene* scene() const;

    const std::string& tag() const { return tag_; }
    void set_tag(const std::string& tag);  // ArgumentError for a tag the settings do not define
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void set_layer(int layer);  // 0-31

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    // Components. Types match by subclass. Lists are cleared first, then filled (reuse them).
    Component* AddComponent(const TypeInfo& type);
    Component* AddComponent(std::string_view typeName);
    template <class T>
    T* AddComponent() {
        return static_cast<T*>(AddComponent(T::StaticType()));
    }

    Component* GetComponent(const TypeInfo& type) const;
    Component* GetComponent(std::string_view typeName) const;
    template <class T>
    T* GetComponent() const {
        return static_cast<T*>(GetComponent(T::StaticType()));
    }
    void GetComponents(const TypeInfo& type, std::vector<Component*>& out) const;

    Component* GetComponentInChildren(const TypeInfo& type, bool includeInactive = false) const;
    Component* GetComponentInParent(const TypeInfo& type, bool includeInactive = false) const;
    void GetComponentsInChildren(const TypeInfo& type, bool includeInactive, std::vector<Component*>& out) const;
    void GetComponentsInParent(const TypeInfo& type, bool includeInactive, std::vector<Component*>& out) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return static_cast<T*>(GetComponentInChildren(T::StaticType(), includeInactive));
    }
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        return static_cast<T*>(GetComponentInParent(T::StaticType(), includeInactive));
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        Typed(out, [&](auto& l) { GetComponents(T::StaticType(), l); });
    }
    template <class T>
    void GetComponentsInChildren(bool includeInactive, std::vector<T*>& out) const {
        Typed(out, [&](auto& l) { GetComponentsInChildren(T::StaticType(), includeInactive, l); });
    }
    template <class T>
    void GetComponentsInParent(bool includeInactive, std::vector<T*>& out) const {
        Typed(out, [&](auto& l) { GetComponentsInParent(T::StaticType(), includeInactive, l); });
    }
    // Every component, the Transform first.
    std::span<Component* const> components() const { return components_; }
    int GetComponentIndex(const Component* c) const;

    // Calls the method `name` on every component of this node (SendMessage), of the whole subtree
    // (BroadcastMessage) or of this node and its ancestors (SendMessageUpwards). Nodes inactive in
    // the hierarchy receive nothing; no receiver is required. Returns how many components took it.
    int SendMessage(std::string_view method, const Variant& arg = {});
    int BroadcastMessage(std::string_view method, const Variant& arg = {});
    int SendMessageUpwards(std::string_view method, const Variant& arg = {});

    // Active nodes of every loaded scene, by name, or by "a/b" path ("/a/b" starts at a root).
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out);

private:
    friend class Transform;
    friend class Lifecycle;
    friend class Scene;
    friend class SceneManager;
    GameObject();

    template <class T, class F>
    static void Typed(std::vector<T*>& out, F fill) {
        thread_local std::vector<Component*> tmp;
        fill(tmp);
        out.clear();
        for (Component* c : tmp) out.push_back(static_cast<T*>(c));
    }
    Component* Attach(std::unique_ptr<Component> c);
    Component* ReplaceTransform(const TypeInfo& type);
    // Recomputes activeInHierarchy here and below, running OnEnable/Awake or OnDisable on changes.
    void RefreshActive();
    void SetSceneRecursive(Scene* s);
    int MessageHere(std::string_view method, std::span<const Variant> args);

    std::vector<Component*> components_;  // owned; [0] is the Transform
    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;  // the holding scene for detached nodes
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroying_ = false;
};

}  // namespace vantor::engine
