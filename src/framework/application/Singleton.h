#pragma once
#include <memory>
#include <string>
#include <typeinfo>

#include "framework/application/SingletonSlots.h"
#include "framework/log/Log.h"
#include "framework/log/TypeName.h"

namespace vantor::CoreFoundation {

// Singleton base for plain objects: every new object registers itself as the instance of the
// runtime in force (the newest wins; a second one is reported). T is the derived class itself.
template <class T>
class Singleton {
public:
    static T* Instance() { return static_cast<T*>(static_cast<Singleton*>(SingletonSlots::Get(Key()))); }
    // Clears the registration, whoever calls it.
    void Release() { SingletonSlots::Set(Key(), nullptr); }

    // Makes a TSubType when nothing is registered; else the instance when it is a TSubType, else
    // null. What it makes lives as long as the runtime.
    template <class TSubType>
    static TSubType* Create() {
        if (!SingletonSlots::Get(Key())) {
            auto made = std::make_shared<TSubType>();
            TSubType* p = made.get();
            SingletonSlots::Own(std::move(made));
            return p;
        }
        return dynamic_cast<TSubType*>(Instance());
    }

protected:
    // The message names the registered class T (the derived part does not exist yet here).
    Singleton() {
        if (SingletonSlots::Get(Key()))
            Log::Error("Multiple instance of a singleton '" + SimpleTypeName(typeid(T)) + "'.");
        SingletonSlots::Set(Key(), this);  // cast on access: T is not constructed yet
    }
    // A destroyed object never stays registered.
    virtual ~Singleton() { SingletonSlots::Unset(Key(), this); }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static size_t Key() { return SingletonSlots::Key<Singleton>(); }
};

}  // namespace vantor::CoreFoundation

namespace vantor::GameCommon {

// Singleton made on first use (no registration in the constructor, no lock), owned by the
// runtime in force.
template <class T>
class Singleton {
public:
    static T& Instance() {
        using CoreFoundation::SingletonSlots;
        if (void* p = SingletonSlots::Get(Key())) return *static_cast<T*>(p);
        auto made = std::make_shared<T>();
        SingletonSlots::Set(Key(), made.get());
        SingletonSlots::Own(made);
        return *made;
    }
    static bool HasInstance() { return CoreFoundation::SingletonSlots::Get(Key()) != nullptr; }
    // Destroys the instance; the next Instance() makes a new one.
    static void Destroy() { CoreFoundation::SingletonSlots::Destroy(Key()); }

private:
    static size_t Key() { return CoreFoundation::SingletonSlots::Key<Singleton>(); }
};

}  // namespace vantor::GameCommon
