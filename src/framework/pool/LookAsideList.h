#pragma once
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantor::CoreFoundation {

// Recycling stack: hands out the most recently pushed object, making a new one when empty (if
// autoGenerate). Ptr is the element handle: std::unique_ptr<T> by default; a raw pointer or a
// shared_ptr when the objects are owned elsewhere. Slots above the top are kept for reuse, so
// Push and Pop make no storage once the stack has reached its high-water mark.
template <class T, class Ptr = std::unique_ptr<T>>
class LookAsideList {
public:
    using Factory = std::function<Ptr()>;

    int Capacity = 0;  // most objects kept; 0 or less: no limit

    LookAsideList() : LookAsideList(true) {}
    explicit LookAsideList(bool autoGenerate, Factory make = {})
        : autoGenerate_(autoGenerate), make_(std::move(make)) {}

    int Count() const { return stackTop_ + 1; }
    bool autoGenerate() const { return autoGenerate_; }

    // False, dropping t, when the list is full.
    bool Push(Ptr t) {
        if (Capacity > 0 && Count() >= Capacity) return false;
        ++stackTop_;
        if (size_t(stackTop_) < lst_.size()) lst_[size_t(stackTop_)] = std::move(t);
        else lst_.push_back(std::move(t));
        return true;
    }

    // Last in, first out; none when empty and not generating.
    Ptr Pop() {
        if (stackTop_ < 0) {
            if (!autoGenerate_) return Ptr{};
            return Make();
        }
        Ptr t = std::move(lst_[size_t(stackTop_)]);
        lst_[size_t(stackTop_)] = Ptr{};
        --stackTop_;
        return t;
    }

    // Hands every kept object to handler, oldest first, then releases them all.
    void Flush(const std::function<void(Ptr&)>& handler = {}) {
        if (handler)
            for (int i = 0; i <= stackTop_; ++i) handler(lst_[size_t(i)]);
        lst_.clear();
        stackTop_ = -1;
    }

private:
    Ptr Make() {
        if (make_) return make_();
        if constexpr (std::is_same_v<Ptr, std::unique_ptr<T>> && std::is_default_constructible_v<T>)
            return std::make_unique<T>();
        else if constexpr (std::is_same_v<Ptr, std::shared_ptr<T>> && std::is_default_constructible_v<T>)
            return std::make_shared<T>();
        else return Ptr{};
    }

    bool autoGenerate_;
    Factory make_;
    std::vector<Ptr> lst_;
    int stackTop_ = -1;
};

// A LookAsideList of arrays; the arrays it makes have arrayCount elements (pushed arrays of any
// length are handed out as they are).
template <class T>
class LookAsideArrayList : public LookAsideList<std::vector<T>> {
public:
    LookAsideArrayList(int arrayCount, bool autoGenerate)
        : LookAsideList<std::vector<T>>(autoGenerate,
                                        [arrayCount] { return std::make_unique<std::vector<T>>(size_t(arrayCount)); }),
          arrayCount_(arrayCount) {}
    int arrayCount() const { return arrayCount_; }

private:
    int arrayCount_;
};

// One LookAsideList per run-time type. Free files an object under its dynamic type, so a derived
// object is never handed out by Get of its base type.
class ObjectPool {
public:
    bool autoGenerate = true;

    template <class T>
    std::shared_ptr<T> Get() {
        auto it = pool_.find(std::type_index(typeid(T)));
        if (it == pool_.end()) {
            if (!autoGenerate) return nullptr;
            it = pool_.emplace(std::type_index(typeid(T)), List(true, MakerFor<T>())).first;
        }
        std::shared_ptr<void> v = it->second.Pop();
        if (!v) return nullptr;
        return std::shared_ptr<T>(v, static_cast<T*>(v.get()));  // v points at the most-derived object
    }

    template <class T>
    void Free(const std::shared_ptr<T>& t) {
        if (!t) return;
        std::type_index type = typeid(T);
        void* whole = t.get();
        if constexpr (std::is_polymorphic_v<T>) {
            type = typeid(*t);
            whole = dynamic_cast<void*>(t.get());
        }
        auto it = pool_.find(type);
        if (it == pool_.end()) it = pool_.emplace(type, List(autoGenerate, MakerFor<T>(type))).first;
        it->second.Push(std::shared_ptr<void>(t, whole));
    }

    int Count(std::type_index type) const {
        auto it = pool_.find(type);
        return it == pool_.end() ? 0 : it->second.Count();
    }

private:
    using List = LookAsideList<void, std::shared_ptr<void>>;
    // Makes a T only for T's own list (a list registered by Free of a derived object cannot).
    template <class T>
    static List::Factory MakerFor(std::type_index type = typeid(T)) {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            if (type == std::type_index(typeid(T))) return [] { return std::shared_ptr<void>(std::make_shared<T>()); };
        }
        return [] { return std::shared_ptr<void>(); };
    }
    std::unordered_map<std::type_index, List> pool_;
};

}  // namespace vantor::CoreFoundation
