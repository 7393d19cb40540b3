#pragma once
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/log/Log.h"
#include "framework/log/TypeName.h"

namespace vantor::CoreFoundation {

// Singleton base for plain objects: every new object registers itself as the instance (the
// newest wins; a second one is reported). T is the derived class itself.
template <class T>
class Singleton {
public:
    static T* Instance() { return static_cast<T*>(instance_); }
    // Clears the registration, whoever calls it.
    void Release() { instance_ = nullptr; }

    // Makes a TSubType when nothing is registered; else the instance when it is a TSubType, else
    // null. What it makes lives until ResetForTests (or the process end).
    template <class TSubType>
    static TSubType* Create() {
        if (!instance_) {
            auto made = std::make_unique<TSubType>();
            TSubType* p = made.get();
            created_.push_back(std::move(made));
            return p;
        }
        return dynamic_cast<TSubType*>(Instance());
    }

    static void ResetForTests() {
        instance_ = nullptr;
        created_.clear();
    }

protected:
    // The message names the registered class T (the derived part does not exist yet here).
    Singleton() {
        if (instance_) Log::Error("Multiple instance of a singleton '" + SimpleTypeName(typeid(T)) + "'.");
        instance_ = this;  // cast on access: T is not constructed yet
    }
    // A destroyed object never stays registered.
    virtual ~Singleton() {
        if (instance_ == this) instance_ = nullptr;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline Singleton* instance_ = nullptr;
    static inline std::vector<std::unique_ptr<T>> created_;
};

}  // namespace vantor::CoreFoundation

namespace vantor::GameCommon {

// Singleton made on first use (no registration in the constructor, no lock).
template <class T>
class Singleton {
public:
    static T& Instance() {
        if (!instance_) instance_ = std::make_unique<T>();
        return *instance_;
    }
    static bool HasInstance() { return bool(instance_); }
    static void ResetForTests() { instance_.reset(); }

private:
    static inline std::unique_ptr<T> instance_;
};

}  // namespace vantor::GameCommon
