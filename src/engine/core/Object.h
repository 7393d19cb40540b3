#pragma once
#include <cstdint>
#include <string>

#include "engine/core/TypeHooks.h"

namespace vantor::engine {

struct TypeInfo;
class TypeRegistry;
template <class T>
class ClassBuilder;

// Base of every engine object. The instance id is unique for the process and never reused; the
// handle slot lets Ref<T> find the object in O(1) and see it as null once it is gone.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int32_t GetInstanceID() const { return instanceId_; }
    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }

    // Registered type of the dynamic object (see VANTOR_OBJECT).
    virtual const TypeInfo& GetType() const;
    static const TypeInfo& StaticType();
    VANTOR_REGISTRATION static TypeInfo* RegistryDeclare(TypeRegistry& reg);
    VANTOR_REGISTRATION static void RegistryBind(TypeInfo& t);
    VANTOR_REGISTRATION static void Bind(ClassBuilder<Object>& b);
    bool IsA(const TypeInfo& t) const;
    template <class T>
    bool IsA() const {
        return IsA(T::StaticType());
    }

    // Destruction requested (deferred destroy pending); the object still works until it is deleted.
    bool destroyRequested() const { return destroyRequested_; }
    void MarkDestroyRequested() { destroyRequested_ = true; }

    // Made at run time and not part of the scene or template it sits in: copies leave it out.
    bool dontSave() const { return dontSave_; }
    void set_dontSave(bool on) { dontSave_ = on; }

    uint32_t handleSlot() const { return slot_; }
    uint32_t handleGeneration() const { return generation_; }

    virtual std::string ToString() const;

private:
    std::string name_;
    int32_t instanceId_;
    uint32_t slot_;
    uint32_t generation_;
    bool destroyRequested_ = false;
    bool dontSave_ = false;
};

// Alive objects by handle slot. Only the main thread creates, destroys and resolves objects.
class HandleTable {
public:
    struct Entry {
        Object* object = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;
    };
    static Object* Resolve(uint32_t slot, uint32_t generation) {
        Entry* e = Get(slot);
        return e && e->generation == generation ? e->object : nullptr;
    }
    static size_t AliveCount();
    static Object* FindByInstanceID(int32_t id);

private:
    friend class Object;
    static Entry* Get(uint32_t slot);
};

}  // namespace vantor::engine

// Declares the registry hooks of a registered engine class. Put it in the public section.
#define VANTOR_OBJECT(Type, Base)                                                                                \
public:                                                                                                          \
    using Super = Base;                                                                                          \
    static const ::vantor::engine::TypeInfo& StaticType();                                                       \
    VANTOR_REGISTRATION static ::vantor::engine::TypeInfo* RegistryDeclare(::vantor::engine::TypeRegistry& reg); \
    VANTOR_REGISTRATION static void RegistryBind(::vantor::engine::TypeInfo& t);                                 \
    VANTOR_REGISTRATION static void Bind(::vantor::engine::ClassBuilder<Type>& b);                               \
    const ::vantor::engine::TypeInfo& GetType() const override { return StaticType(); }
