#pragma once
#include <string>
#include <typeinfo>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "framework/application/SingletonSlots.h"
#include "framework/log/Log.h"
#include "framework/log/TypeName.h"

namespace vantor::CoreFoundation {

// The registry name of SingletonComponent<T>: "SingletonComponent_" + T's namespace below vantor
// and class name joined by '_' (SingletonComponent_CoreFoundation_Launcher).
std::string SingletonComponentTypeName(const std::type_info& t);

// Singleton base for components: the component registers itself when it wakes (a second one is
// reported, the newest wins) and its registration ends when it is destroyed. Components that
// handle Awake or OnDestroy themselves call the base version first.
template <class T>
class SingletonComponent : public engine::Behaviour {
public:
    using Super = engine::Behaviour;
    // Registered like any component: list SingletonComponent<T> before T in the library's
    // registration.
    static const engine::TypeInfo& StaticType() {
        if (const engine::TypeInfo* t = engine::TypeSlot<SingletonComponent>::info) return *t;
        engine::ThrowUnregistered(SingletonComponentTypeName(typeid(T)));
    }
    static engine::TypeInfo* RegistryDeclare(engine::TypeRegistry& reg) {
        engine::TypeInfo* t = reg.DeclareRegistered<SingletonComponent, Super>(SingletonComponentTypeName(typeid(T)));
        if (t) {
            t->isAbstract = true;
            t->factory = nullptr;
        }
        return t;
    }
    static void RegistryBind(engine::TypeInfo& t) {
        engine::ClassBuilder<SingletonComponent> b(t);
        // Typed as Object: the instance is read as whatever T is registered as.
        b.template StaticProperty<engine::Object*>("Instance", [] { return static_cast<engine::Object*>(Instance()); });
    }
    const engine::TypeInfo& GetType() const override { return StaticType(); }

    // The registration of the runtime in force.
    static T* Instance() { return static_cast<T*>(SingletonSlots::Get(Key())); }

protected:
    void Awake() override {
        if (Instance())
            Log::Error("Multiple instance of a singleton '" + SimpleTypeName(typeid(*this)) + "' component.");
        SingletonSlots::Set(Key(), static_cast<T*>(this));
    }
    // Only the registered component clears the registration: destroying a second one that lost the
    // registration leaves the newer one in place.
    void OnDestroy() override { SingletonSlots::Unset(Key(), static_cast<T*>(this)); }

private:
    static size_t Key() { return SingletonSlots::Key<SingletonComponent>(); }
};

}  // namespace vantor::CoreFoundation
