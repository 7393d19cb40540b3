#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "variables/IValue.h"
#include "variables/ValueTypeInfo.h"

namespace vantor::CoreFoundation {

// Note the order differs from NamedVariableType: Enum before Object, and no array kind.
enum class MutableType : int32_t {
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
    Enum = 10,
    Object = 11
};

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::MutableType, "CoreFoundation::MutableType",
                 {{"Int", vantor::CoreFoundation::MutableType::Int},
                  {"Float", vantor::CoreFoundation::MutableType::Float},
                  {"Bool", vantor::CoreFoundation::MutableType::Bool},
                  {"String", vantor::CoreFoundation::MutableType::String},
                  {"Vector2", vantor::CoreFoundation::MutableType::Vector2},
                  {"Vector3", vantor::CoreFoundation::MutableType::Vector3},
                  {"Vector4", vantor::CoreFoundation::MutableType::Vector4},
                  {"Quaternion", vantor::CoreFoundation::MutableType::Quaternion},
                  {"Rect", vantor::CoreFoundation::MutableType::Rect},
                  {"Color", vantor::CoreFoundation::MutableType::Color},
                  {"Enum", vantor::CoreFoundation::MutableType::Enum},
                  {"Object", vantor::CoreFoundation::MutableType::Object}})

// The typed accessors of the twelve kinds, a getter and a setter each (IntValue, set_IntValue, ...),
// as MutableValue and NValue declare them. EnumValue is an enumeration value, or nil.
#define VANTOR_TYPED_VALUE_ACCESSOR(Kind, T) \
    T Kind##Value() const;                   \
    void set_##Kind##Value(T v)
#define VANTOR_TYPED_VALUE_ACCESSORS                             \
    VANTOR_TYPED_VALUE_ACCESSOR(Int, int32_t);                   \
    VANTOR_TYPED_VALUE_ACCESSOR(Float, float);                   \
    VANTOR_TYPED_VALUE_ACCESSOR(Bool, bool);                     \
    VANTOR_TYPED_VALUE_ACCESSOR(String, std::string);            \
    VANTOR_TYPED_VALUE_ACCESSOR(Vector2, engine::Vector2);       \
    VANTOR_TYPED_VALUE_ACCESSOR(Vector3, engine::Vector3);       \
    VANTOR_TYPED_VALUE_ACCESSOR(Vector4, engine::Vector4);       \
    VANTOR_TYPED_VALUE_ACCESSOR(Quaternion, engine::Quaternion); \
    VANTOR_TYPED_VALUE_ACCESSOR(Rect, engine::Rect);             \
    VANTOR_TYPED_VALUE_ACCESSOR(Color, engine::Color);           \
    VANTOR_TYPED_VALUE_ACCESSOR(Enum, engine::Variant);          \
    VANTOR_TYPED_VALUE_ACCESSOR(Object, engine::ObjectRef)

namespace vantor::CoreFoundation {

// A tagged literal of one of twelve kinds, one stored field per storage class; only the fields
// of the current kind matter. A typed accessor of another kind logs and still goes ahead.
class MutableValue : public IValue<>, public IValue<engine::Variant> {
    VANTOR_SYSTEM_TYPE(MutableValue)
public:
    MutableValue() = default;
    explicit MutableValue(MutableType kind) : type(kind) {}
    MutableValue(const MutableValue& other) { Copy(other); }
    MutableValue& operator=(const MutableValue& other) {
        Copy(other);
        return *this;
    }
    virtual ~MutableValue() = default;

    MutableType Type() const { return type; }
    void set_Type(MutableType kind) { type = kind; }

    engine::Variant Value() const override;
    // A value of the wrong type (or none for a number, boolean or vector) raises and stores nothing.
    void set_Value(engine::Variant v) override;
    engine::Variant GetValue() const override { return Value(); }
    void SetValue(const engine::Variant& v) override { set_Value(v); }

    VANTOR_TYPED_VALUE_ACCESSORS;

    // True when `kind` is the current kind; otherwise logs "The generic value object is not a
    // {0} value".
    bool Check(MutableType kind) const;
    // The lower-case name of a kind ("int", "vector3", ...), "?" outside the twelve kinds.
    static const char* KindName(MutableType kind);
    ValueTypeInfo ValueType() const;
    // The kind for a value type, or −1 when no kind holds it.
    static int32_t GetType(const ValueTypeInfo& t);
    void Copy(const MutableValue& source);
    void Reset();
    virtual std::string ToString() const;

    // Persisted.
    MutableType type = MutableType::Int;
    int32_t intValue = 0;
    float floatValue = 0;
    bool boolValue = false;
    std::string stringValue;
    engine::Vector4 vector4Value;
    engine::ObjectRef objectValue;
    // Not persisted: built from stringValue and intValue on first read after loading.
    mutable engine::Variant enumValue;

private:
    const engine::Variant& BuiltEnum() const;
};

}  // namespace vantor::CoreFoundation
