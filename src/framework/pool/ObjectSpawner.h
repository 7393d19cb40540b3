#pragma once
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/core/Variant.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "framework/values/Delegate.h"
#include "framework/log/Log.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::CoreFoundation {

class IPoolObject;
// True when the object belongs to the pool it is given back to.
using SpawnerRecycler = std::function<bool(IPoolObject*)>;

// Optional interface of pooled items: they are told of each step of their life in the pool.
class IPoolObject {
public:
    virtual ~IPoolObject() = default;
    // A copy of a template that is a plain object (held by std::shared_ptr).
    virtual std::shared_ptr<IPoolObject> Clone() { return nullptr; }
    virtual void OnBuilded(const SpawnerRecycler& recycler) {}
    virtual void OnSpawned() {}
    virtual void OnUsed(const engine::VariantList& args) {}
    virtual void OnRecycled() {}
    virtual bool OnDestroying() { return true; }
};

namespace detail {
template <class T>
struct SpawnerTraits;
// Engine objects (or objects owned elsewhere), held by pointer.
template <class U>
struct SpawnerTraits<U*> {
    static U* Raw(U* t) { return t; }
};
// Engine objects held weakly: an item destroyed elsewhere reads as null, never dangles.
template <class U>
struct SpawnerTraits<engine::Ref<U>> {
    static U* Raw(const engine::Ref<U>& t) { return t.get(); }
};
// Plain objects, shared with the pool.
template <class U>
struct SpawnerTraits<std::shared_ptr<U>> {
    static U* Raw(const std::shared_ptr<U>& t) { return t.get(); }
};
}  // namespace detail

// A pool of prepared copies of one template: Spawn hands out a free one, Recycle takes it back,
// and an exhausted pool grows by IncreaseMode: 0 another batch of the first build's size, -1
// doubles, -2 takes items back by force round-robin, n > 0 adds n. T is a pointer to an engine
// object (copied through the engine) or a std::shared_ptr to a plain IPoolObject (copied by Clone).
template <class T>
class ObjectSpawner {
public:
    using Builder = std::function<T(const T& templ)>;
    struct PoolItem {
        bool used = false;
        T itemObject{};
        IPoolObject* poolObject = nullptr;
    };

    Event<T> Builded, Spawned, Recycled, Destroying;
    Event<> Completed;
    engine::Variant UserData;
    SpawnerRecycler Recycler;

    ObjectSpawner() {
        Recycler = [this](IPoolObject* o) { return RequestRecycle(o); };
    }
    explicit ObjectSpawner(Builder builder) : ObjectSpawner() { builder_ = std::move(builder); }
    ObjectSpawner(T templ, int count) : ObjectSpawner() { Build(std::move(templ), count); }
    ObjectSpawner(T templ, const std::vector<T>& items) : ObjectSpawner() { Build(std::move(templ), items); }
    ObjectSpawner(const ObjectSpawner&) = delete;
    ObjectSpawner& operator=(const ObjectSpawner&) = delete;

    int IncreaseMode() const { return increaseMode_; }
    // Modes below -2 would add nothing and retry for ever: refused, the old mode stays.
    void SetIncreaseMode(int mode) {
        if (mode < -2) {
            Log::Error("ObjectSpawner: IncreaseMode " + std::to_string(mode) + " is not supported (below -2)");
            return;
        }
        increaseMode_ = mode;
    }
    int ResidueCount() const { return residueCount_; }
    const T& Template() const { return template_; }
    int Capacity() const { return int(itemPool_.size()); }
    void SetCapacity(int value) {
        if (template_ && value > Capacity()) Rebuild(value);
    }

    bool Build(T templ, int count) {
        if (!Raw(templ) || count <= 0) {
            Log::Exception(ArgumentError("Value cannot be null.\nParameter name: template or count"));
            return false;
        }
        template_ = std::move(templ);
        originCount_ = count;
        itemPool_.clear();
        Rebuild(count);
        return true;
    }

    bool Build(T templ, const std::vector<T>& items) {
        if (!Raw(templ) || items.empty()) {
            Log::Exception(ArgumentError("Value cannot be null.\nParameter name: template or array"));
            return false;
        }
        template_ = std::move(templ);
        originCount_ = int(items.size());
        itemPool_.clear();
        for (const T& it : items)
            if (Raw(it)) Adopt(it);
        Completed();
        return true;
    }

    T Spawn() {
        for (;;) {
            if (!Raw(template_) || itemPool_.empty()) return T{};
            for (PoolItem& item : itemPool_) {
                if (item.used) continue;
                --residueCount_;
                item.used = true;
                if (item.poolObject) item.poolObject->OnSpawned();
                T obj = item.itemObject;
                Spawned(obj);
                return obj;
            }
            if (!Grow()) return T{};
        }
    }

    bool Recycle(const T& instance) {
        if (!Raw(instance)) return false;
        for (PoolItem& item : itemPool_) {
            if (Raw(item.itemObject) != Raw(instance)) continue;
            if (!item.used) return true;
            ++residueCount_;
            item.used = false;
            if (item.poolObject) item.poolObject->OnRecycled();
            Recycled(item.itemObject);
            return true;
        }
        return false;
    }

    // Drops an item that is going away without being destroyed by the pool (its node was
    // destroyed elsewhere): it is never handed out again. False when it is not an item.
    bool Forget(const void* instance) {
        if (!instance) return false;
        for (auto it = itemPool_.begin(); it != itemPool_.end(); ++it) {
            if (static_cast<const void*>(Raw(it->itemObject)) != instance) continue;
            if (!it->used) --residueCount_;
            itemPool_.erase(it);
            return true;
        }
        return false;
    }

    void RecycleAll() {
        for (size_t i = 0; i < itemPool_.size(); ++i)
            if (itemPool_[i].used) Recycle(T(itemPool_[i].itemObject));
    }

    void DestroyAll(bool destroyTemplate) {
        if (itemPool_.empty()) return;
        RecycleAll();
        for (PoolItem& item : itemPool_) {
            if (!Raw(item.itemObject)) continue;
            if (item.poolObject) item.poolObject->OnDestroying();
            Destroying(item.itemObject);
            Destory(item.itemObject);
        }
        itemPool_.clear();
        itemPool_.shrink_to_fit();
        if (destroyTemplate && Raw(template_)) {
            Destory(template_);
            template_ = T{};
        }
        residueCount_ = 0;
    }

    // Calls functor(object, used) per item until it returns true.
    void Foreach(const std::function<bool(const T&, bool)>& functor) {
        for (PoolItem& item : itemPool_)
            if (functor(item.itemObject, item.used)) return;
    }

    void Rebuild(int count) {
        while (Capacity() < count) Adopt(Instance(template_));
        Completed();
    }

    bool RequestRecycle(IPoolObject* poolObject) {
        for (PoolItem& item : itemPool_)
            if (item.poolObject && item.poolObject == poolObject) return Recycle(T(item.itemObject));
        return false;
    }

    T Instance(const T& templ) {
        if (!Raw(templ)) return T{};
        if (builder_) {
            T made = builder_(templ);
            if (Raw(made)) return made;
        }
        if (T made = PoolObjectBuilder(templ); Raw(made)) return made;
        if (T made = UObjectBuilder(templ); Raw(made)) return made;
        Log::Exception(vantor::Error(TypeName(templ) + " type can not support by pool."));
        return T{};
    }

    static void Destory(const T& instance) {
        if constexpr (std::is_base_of_v<engine::Object, Pointee>) {
            engine::Object* o = Raw(instance);
            if (!o || !engine::ObjectRef(o)) return;
            if (o->IsA<engine::Component>()) o = static_cast<engine::Component*>(o)->gameObject();
            UObjectHelper::Destroy(o);
        }
        // Plain objects are only dropped.
    }

    const std::vector<PoolItem>& items() const { return itemPool_; }

private:
    using Pointee = std::remove_pointer_t<decltype(detail::SpawnerTraits<T>::Raw(std::declval<T>()))>;
    static Pointee* Raw(const T& t) { return detail::SpawnerTraits<T>::Raw(t); }
    static std::string TypeName(const T& t) {
        if constexpr (std::is_base_of_v<engine::Object, Pointee>) return Raw(t)->GetType().name;
        else return typeid(*Raw(t)).name();
    }

    static T PoolObjectBuilder(const T& templ) {
        if constexpr (std::is_same_v<T, std::shared_ptr<Pointee>> && std::is_polymorphic_v<Pointee>) {
            if (auto* p = dynamic_cast<IPoolObject*>(Raw(templ))) return std::dynamic_pointer_cast<Pointee>(p->Clone());
        }
        return T{};
    }
    static T UObjectBuilder(const T& templ) {
        if constexpr (std::is_base_of_v<engine::Object, Pointee> && !std::is_same_v<T, std::shared_ptr<Pointee>>) {
            engine::Object* o = Raw(templ);
            // A component's node is cloned and the copy of the component handed back.
            if (o->IsA<engine::Component>() || o->IsA<engine::GameObject>())
                return T(static_cast<Pointee*>(UObjectHelper::Clone(o)));
        }
        return T{};
    }

    void Adopt(const T& obj) {
        PoolItem item;
        item.itemObject = obj;
        if constexpr (std::is_polymorphic_v<Pointee>) item.poolObject = dynamic_cast<IPoolObject*>(Raw(obj));
        ++residueCount_;
        itemPool_.push_back(item);
        if (item.poolObject) item.poolObject->OnBuilded(Recycler);
        Builded(obj);
    }

    // False when nothing could be freed: every item is an empty one (the template has no copy
    // maker), so taking items back by force would go round for ever.
    bool Grow() {
        switch (increaseMode_) {
            case 0: Rebuild(Capacity() + originCount_); return true;
            case -1: Rebuild(Capacity() * 2); return true;
            case -2:
                for (int tries = Capacity(); tries > 0; --tries) {
                    const size_t at = size_t(stopIndex_);
                    stopIndex_ = (stopIndex_ + 1) % Capacity();
                    if (Recycle(T(itemPool_[at].itemObject))) return true;
                }
                return false;
            default: Rebuild(Capacity() + increaseMode_); return true;
        }
    }

    int increaseMode_ = 0;
    int residueCount_ = 0;
    T template_{};
    int originCount_ = -1;
    int stopIndex_ = 0;
    std::vector<PoolItem> itemPool_;
    Builder builder_;
};

// The form scripts use: a pool of scene nodes, held weakly.
class NodeSpawner : public ObjectSpawner<engine::Ref<engine::GameObject>> {
    VANTOR_SYSTEM_TYPE(NodeSpawner)
public:
    using ObjectSpawner::ObjectSpawner;
};

}  // namespace vantor::CoreFoundation
