#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/Gradient.h"
#include "engine/scene/TagManager.h"

namespace vantor::engine {

// A layer mask travels as its integer mask.
template <>
struct VariantTraits<LayerMask> {
    static constexpr VariantKind kind = VariantKind::Int;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(const LayerMask& m) { return Variant(m.value); }
    static LayerMask From(const Variant& v) { return LayerMask(VariantTraits<int32_t>::From(v)); }
};

// An enumeration value of any enumeration: the shape of "the enumeration base".
template <>
struct VariantTraits<EnumValue> {
    static constexpr VariantKind kind = VariantKind::Enum;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(const EnumValue& e) { return Variant(e); }
    static EnumValue From(const Variant& v) { return v.IsNil() ? EnumValue{} : v.AsEnum(); }
};

}  // namespace vantor::engine

namespace vantor::variables {

// A value does not have the type an operation asked for.
class InvalidCastError : public Error {
public:
    using Error::Error;
};

// Stored data addresses an element its list does not have.
class IndexOutOfRangeError : public Error {
public:
    using Error::Error;
};

// A run-time type descriptor: what a declared C++ shape, a registered type or a value's own type
// says about a type. Lists carry their element's descriptor. Numbers met as values (not declared)
// know their kind only, so they match any declared width of that kind.
class DataType {
public:
    DataType() = default;  // no type
    DataType(const engine::ValueShape& shape);  // NOLINT: a declared shape is a type
    static DataType Of(const engine::TypeInfo* registered);  // Object, System or Enum kind
    static DataType ListOf(const DataType& element);
    template <class T>
    static DataType Of() {
        return DataType(engine::ShapeOf<T>());
    }
    // The run-time type of a value; none for nil and destroyed objects.
    static DataType OfValue(const engine::Variant& v);

    bool IsNull() const { return kind_ == engine::VariantKind::Nil; }
    bool IsList() const { return kind_ == engine::VariantKind::List; }
    engine::VariantKind kind() const { return kind_; }
    engine::ScalarType scalar() const { return scalar_; }
    const std::type_info* cpp() const { return cpp_; }
    const engine::TypeInfo* info() const { return info_; }
    // The element of a list type; none otherwise.
    DataType Element() const { return element_ ? *element_ : DataType(); }

    bool IsExactly(const std::type_info& t) const { return cpp_ && *cpp_ == t; }
    bool IsInt32() const;
    bool IsFloat() const;
    bool IsLayerMask() const { return IsExactly(typeid(engine::LayerMask)); }
    bool IsCurve() const;
    bool IsGradient() const;
    bool IsObject() const { return kind_ == engine::VariantKind::Object; }
    bool IsEnum() const { return kind_ == engine::VariantKind::Enum; }
    bool IsConcreteEnum() const { return IsEnum() && info_; }

    // A value of this type can be stored in a variable of `to`.
    bool IsAssignableTo(const DataType& to) const;
    bool operator==(const DataType& o) const { return IsAssignableTo(o) && o.IsAssignableTo(*this); }
    // The registry name, or the kind for unregistered types.
    std::string Name() const;

private:
    engine::VariantKind kind_ = engine::VariantKind::Nil;
    engine::ScalarType scalar_ = engine::ScalarType::None;
    const std::type_info* cpp_ = nullptr;
    const engine::TypeInfo* info_ = nullptr;
    std::shared_ptr<const DataType> element_;
};

// Strict conversion of an untyped value to one element kind of the data sets: the value must be
// of that kind (a reference kind may be nil). Nothing is widened or parsed.
template <class T>
bool TryCastValue(const engine::Variant& v, T& out) {
    using engine::VariantKind;
    if constexpr (std::is_same_v<T, int32_t>) {
        if (v.kind() != VariantKind::Int) return false;
        int64_t i = v.AsInt();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
        out = int32_t(i);
    } else if constexpr (std::is_same_v<T, float>) {
        if (v.kind() != VariantKind::Number) return false;
        out = float(v.AsNumber());
    } else if constexpr (std::is_same_v<T, engine::LayerMask>) {
        int32_t m = 0;
        if (!TryCastValue(v, m)) return false;
        out = engine::LayerMask(m);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.kind() != VariantKind::String) return false;
        out = v.AsString();
    } else if constexpr (std::is_same_v<T, std::shared_ptr<engine::AnimationCurve>> ||
                         std::is_same_v<T, std::shared_ptr<engine::Gradient>>) {
        if (v.IsNil()) {
            out = nullptr;
            return true;
        }
        using E = typename T::element_type;
        if (v.kind() != VariantKind::System || v.AsSystem().type != &E::StaticType()) return false;
        out = std::static_pointer_cast<E>(v.AsSystem().ptr);
    } else {
        if (v.kind() != engine::VariantTraits<T>::kind) return false;
        out = engine::VariantTraits<T>::From(v);
    }
    return true;
}

}  // namespace vantor::variables
