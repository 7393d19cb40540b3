#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/core/Object.h"

namespace vantor::engine {

// Weak, generation-checked handle to an engine object. Reads as null once the object is destroyed;
// never dangles. Copy it freely; resolution is one table lookup.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* obj) {  // NOLINT: implicit, as a pointer would be
        if (obj) {
            slot_ = obj->handleSlot();
            generation_ = obj->handleGeneration();
        }
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : slot_(other.rawSlot()), generation_(other.rawGeneration()) {}

    T* get() const {
        if (!generation_) return nullptr;
        return static_cast<T*>(HandleTable::Resolve(slot_, generation_));
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool IsNull() const { return get() == nullptr; }

    // Two handles are equal when they name the same object, or when both read as null.
    template <class U>
    bool operator==(const Ref<U>& o) const {
        Object* a = get();
        Object* b = o.get();
        return a == b;
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    // Checked downcast: null when the object is not a U.
    template <class U>
    Ref<U> As() const {
        T* p = get();
        if (p && p->IsA(U::StaticType())) return Ref<U>(static_cast<U*>(static_cast<Object*>(p)));
        return {};
    }

    uint32_t rawSlot() const { return slot_; }
    uint32_t rawGeneration() const { return generation_; }

private:
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;  // 0: never bound
};

using ObjectRef = Ref<Object>;

}  // namespace vantor::engine
