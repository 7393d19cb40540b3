#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Variant.h"

namespace vantor::engine {

class GameObject;
class Transform;
class Lifecycle;

// Something attached to a game object. Lifecycle hooks run on the main thread; see docs/engine.md
// for their order. Non-behaviour components get OnEnable/OnDisable as their node becomes active or
// inactive in the hierarchy.
class Component : public Object {
    VANTOR_OBJECT(Component, Object)
public:
    Component();
    ~Component() override;

    GameObject* gameObject() const { return owner_; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    // The message hook behind SendMessage: the default calls the registered method of that name on
    // this component's type (if any) and reports whether one was found. Script-backed components
    // override it to look in their own tables.
    virtual bool ReceiveMessage(std::string_view method, std::span<const Variant> args);

    bool awoken() const { return awoken_; }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Lifecycle;
    friend class Behaviour;
    friend class Transform;
    GameObject* owner_ = nullptr;
    bool awoken_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
    bool destroyed_ = false;  // OnDestroy ran (or is running)
};

}  // namespace vantor::engine
