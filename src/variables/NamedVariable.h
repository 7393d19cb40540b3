#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/TypeRegistry.h"
#include "variables/IValue.h"
#include "variables/ValueTypeInfo.h"

namespace vantor::CoreFoundation {

class INamedDatabase;

// The kind of a variable, and the index of a store's per-kind lists.
enum class NamedVariableType : int32_t {
    Int = 0,
    Float = 1,
    Bool = 2,
    String = 3,
    Vector2 = 4,
    Vector3 = 5,
    Vector4 = 6,
    Quaternion = 7,
    Rect = 8,
    Color = 9,
    Object = 10,
    Enum = 11,
    Array = 12
};

// Comparison results with a meaning of their own.
inline constexpr int32_t kNotComparable = INT32_MIN;
inline constexpr int32_t kNotEqual = INT32_MAX;

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::NamedVariableType, "CoreFoundation::NamedVariableType",
                 {{"Int", vantor::CoreFoundation::NamedVariableType::Int},
                  {"Float", vantor::CoreFoundation::NamedVariableType::Float},
                  {"Bool", vantor::CoreFoundation::NamedVariableType::Bool},
                  {"String", vantor::CoreFoundation::NamedVariableType::String},
                  {"Vector2", vantor::CoreFoundation::NamedVariableType::Vector2},
                  {"Vector3", vantor::CoreFoundation::NamedVariableType::Vector3},
                  {"Vector4", vantor::CoreFoundation::NamedVariableType::Vector4},
                  {"Quaternion", vantor::CoreFoundation::NamedVariableType::Quaternion},
                  {"Rect", vantor::CoreFoundation::NamedVariableType::Rect},
                  {"Color", vantor::CoreFoundation::NamedVariableType::Color},
                  {"Object", vantor::CoreFoundation::NamedVariableType::Object},
                  {"Enum", vantor::CoreFoundation::NamedVariableType::Enum},
                  {"Array", vantor::CoreFoundation::NamedVariableType::Array}})

namespace vantor::CoreFoundation {

// A small typed value that authored data holds as a field. The raw id picks the mode: below 0
// the variable keeps its own value (local), 0 it is unbound (reads give the kind's default,
// writes are dropped), above 0 it links to the variable of that entry id in `database`.
class NamedVariable : public IValue<> {
    VANTOR_SYSTEM_TYPE(NamedVariable)
public:
    NamedVariable() = default;
    virtual ~NamedVariable() = default;
    NamedVariable(const NamedVariable&) = delete;
    NamedVariable& operator=(const NamedVariable&) = delete;

    // The entry id: |id|, with the smallest integer kept as it is.
    int32_t Id() const { return id == INT32_MIN ? INT32_MIN : (id < 0 ? -id : id); }
    // Stores the raw id and drops the link cache.
    void set_Id(int32_t rawId);
    bool LinkMode() const { return id >= 0; }
    engine::Object* Database() const { return database.get(); }
    void set_Database(engine::Object* db) { database = db; }

    // The store variable the link resolves to, or null. A warm cache costs one comparison.
    NamedVariable* GetLinkedVariable() const {
        if (id <= 0) return nullptr;
        if (variableCache && id == idCache && database.rawSlot() == cacheDb_.rawSlot() &&
            database.rawGeneration() == cacheDb_.rawGeneration() && database.get())
            return variableCache.get();
        return ResolveLink();
    }

    virtual NamedVariableType Type() const = 0;
    virtual ValueTypeInfo ValueType() const = 0;
    virtual std::shared_ptr<NamedVariable> Clone() const = 0;
    // The base copies the link fields; the kinds add their values.
    virtual void Copy(const NamedVariable* source);
    // −1/0/1 where the kind has an order; kNotEqual where it knows only equality; kNotComparable.
    virtual int32_t CompareTo(const engine::Variant& target) const = 0;
    int32_t CompareTo(const std::shared_ptr<NamedVariable>& target) const;
    virtual std::string ToString() const = 0;
    virtual const engine::TypeInfo& DynamicType() const = 0;

    // The class of a kind; null outside 0 to 12.
    static const engine::TypeInfo* GetType(NamedVariableType kind);
    static std::shared_ptr<NamedVariable> Create(NamedVariableType kind);

    // Persisted.
    int32_t id = INT32_MIN;
    engine::ObjectRef database;
    // Link cache (not persisted; a held reference keeps a removed store variable readable).
    mutable int32_t idCache = INT32_MIN;
    mutable std::shared_ptr<NamedVariable> variableCache;

    NamedVariableType kind() const { return kind_; }

protected:
    // Kind tag for typed link reads (a kind's class and its subclasses report the same kind).
    NamedVariableType kind_ = NamedVariableType::Int;

private:
    NamedVariable* ResolveLink() const;
    mutable engine::ObjectRef cacheDb_;  // the store object the cache was found in
};

// The store interface of the object `database` refers to, or null.
INamedDatabase* AsNamedDatabase(engine::Object* obj);

// What the value kinds share (NInt ... NColor). Traits supply the defaults, boxing and order.
template <class Self, class T, NamedVariableType K, class Traits>
class TNamedVariable : public NamedVariable, public IValue<T> {
public:
    TNamedVariable() { kind_ = K; }
    explicit TNamedVariable(T v) : value(std::move(v)) { kind_ = K; }

    NamedVariableType Type() const override { return K; }
    ValueTypeInfo ValueType() const override { return ValueTypeInfo::Of<T>(); }

    T Value() const override {
        if (id < 0) return value;
        if (id == 0) return Traits::Unbound();
        if (const TNamedVariable* l = Linked()) return l->value;
        return Traits::Unbound();
    }
    void set_Value(T v) override {
        if (id > 0) {
            if (TNamedVariable* l = Linked()) l->value = std::move(v);
        } else if (id < 0) {
            value = std::move(v);
        }
    }
    operator T() const { return Value(); }

    engine::Variant GetValue() const override { return Traits::Box(Value()); }
    void SetValue(const engine::Variant& v) override { set_Value(Traits::Unbox(v)); }

    std::shared_ptr<NamedVariable> Clone() const override {
        auto c = std::make_shared<Self>();
        c->Copy(this);
        return c;
    }
    void Copy(const NamedVariable* source) override {
        if (!source || source->kind() != K) return;
        NamedVariable::Copy(source);
        value = static_cast<const TNamedVariable*>(source)->value;
    }
    int32_t CompareTo(const engine::Variant& target) const override {
        if (target.IsNil()) return kNotComparable;
        if (target.kind() == engine::VariantKind::System) {
            const engine::SystemObject& s = target.AsSystem();
            if (s.ptr && s.type && s.type->IsSubclassOf(Self::StaticType()))
                return Traits::Compare(Value(), static_cast<const Self*>(s.ptr.get())->Value());
            return kNotComparable;
        }
        if (Traits::IsExact(target)) return Traits::Compare(Value(), Traits::Unbox(target));
        return kNotComparable;
    }
    std::string ToString() const override { return Traits::Text(value); }

    T value = Traits::New();

protected:
    TNamedVariable* Linked() const {
        NamedVariable* l = GetLinkedVariable();
        return l && l->kind() == K ? static_cast<TNamedVariable*>(l) : nullptr;
    }
};

}  // namespace vantor::CoreFoundation
