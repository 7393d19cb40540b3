#pragma once
#include <memory>
#include <utility>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "world/ComponentType.h"

namespace vantor::GameWorld {

class BaseObject;

// Base of the six slot components. A component belongs to the object it was made for (the object
// owns it and frees it when it is destroyed); it fills a slot only when the object attaches it.
class BaseComponent : public engine::Object {
    VANTOR_OBJECT(BaseComponent, engine::Object)
public:
    explicit BaseComponent(BaseObject* owner);
    ~BaseComponent() override;

    // Makes a component owned by `owner` (ArgumentError for a null owner).
    template <class T, class... A>
    static T* Create(BaseObject* owner, A&&... args) {
        CheckOwner(owner);
        auto c = std::make_unique<T>(owner, std::forward<A>(args)...);
        T* p = c.get();
        Adopt(owner, std::move(c));
        return p;
    }

    virtual void ShutDown() { serviceObject = nullptr; }
    virtual void Reset() {}
    virtual void Update() {}
    virtual void SceneUpdate() {}
    virtual void PrepareReuse() {}
    virtual void OnReuse() {}
    virtual void DoInit() {}

    BaseObject* ServiceObject() const { return serviceObject; }
    bool IsReady() const { return isReady; }
    ComponentType ComType() const { return type; }

protected:
    BaseObject* serviceObject = nullptr;
    ComponentType type = ComponentType::BASE;
    bool isReady = false;

private:
    static void CheckOwner(BaseObject* owner);
    static void Adopt(BaseObject* owner, std::unique_ptr<BaseComponent> c);
};

}  // namespace vantor::GameWorld
