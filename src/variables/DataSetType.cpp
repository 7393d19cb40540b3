/*
 * Builds run-time type descriptors from declared shapes, registered types and live values, and
 * decides which types fit into which. A descriptor is a kind plus whatever else is known: a scalar
 * width, a C++ type, registry info or a list's element. A number taken from a value knows no width
 * and so fits any width of its kind. Equality is IsAssignableTo run in both directions, so a
 * change there also changes how OfValue picks a list's element type.
 */
#include "variables/DataSetType.h"

namespace vantor::variables {

using engine::ScalarType;
using engine::Variant;
using engine::VariantKind;

DataType::DataType(const engine::ValueShape& shape)
    : kind_(shape.kind), scalar_(shape.scalar), cpp_(shape.cpp), info_(shape.registered()) {
    // A list shape without an element descriptor becomes a list of Variant, so element_ is set for
    // each list built here.
    if (kind_ == VariantKind::List)
        element_ =
            std::make_shared<const DataType>(shape.element ? DataType(*shape.element()) : DataType::Of<Variant>());
}

DataType DataType::Of(const engine::TypeInfo* registered) {
    DataType t;
    if (!registered) return t;
    switch (registered->kind) {
        case engine::TypeKind::Class: t.kind_ = VariantKind::Object; break;
        case engine::TypeKind::Enum: t.kind_ = VariantKind::Enum; break;
        default: t.kind_ = VariantKind::System; break;
    }
    t.info_ = registered;
    return t;
}

DataType DataType::ListOf(const DataType& element) {
    DataType t;
    t.kind_ = VariantKind::List;
    t.element_ = std::make_shared<const DataType>(element);
    return t;
}

DataType DataType::OfValue(const Variant& v) {
    switch (v.kind()) {
        case VariantKind::Nil: return {};
        case VariantKind::Object: {
            engine::Object* o = v.AsObject();
            return o ? Of(&o->GetType()) : DataType();
        }
        case VariantKind::System: {
            DataType t = Of(v.AsSystem().type);
            // Of takes the kind from the registration and leaves it Nil for a null type; the value
            // is known to be a System one, so that kind is forced here.
            t.kind_ = VariantKind::System;
            return t;
        }
        case VariantKind::Enum: {
            DataType t;
            t.kind_ = VariantKind::Enum;
            t.info_ = v.AsEnum().type;
            return t;
        }
        case VariantKind::List: {
            // The elements' common type; a list of mixed or no elements holds any values.
            DataType e;
            bool mixed = false;
            for (const Variant& x : v.AsList()) {
                DataType xt = OfValue(x);
                // Nil and destroyed elements say nothing about the type and are passed over: [nil,
                // 3, 4] gives a list of Int, while [3, "a"] sets mixed and ends as a list of
                // Variant.
                if (xt.IsNull()) continue;
                if (e.IsNull()) e = xt;
                else if (!(xt == e)) {
                    // Engine objects of different classes still form a list of engine objects.
                    if (xt.IsObject() && e.IsObject()) e = Of(&engine::Object::StaticType());
                    else mixed = true;
                }
            }
            return ListOf(mixed || e.IsNull() ? Of<Variant>() : e);
        }
        default: {
            DataType t;
            t.kind_ = v.kind();
            return t;
        }
    }
}

// A number met as a value (no declared width) counts as the set's own width.
bool DataType::IsInt32() const {
    return kind_ == VariantKind::Int && (scalar_ == ScalarType::Int32 || (!cpp_ && scalar_ == ScalarType::None));
}
bool DataType::IsFloat() const {
    return kind_ == VariantKind::Number && (scalar_ == ScalarType::Float || (!cpp_ && scalar_ == ScalarType::None));
}
bool DataType::IsCurve() const {
    return kind_ == VariantKind::System && info_ == &engine::AnimationCurve::StaticType();
}
bool DataType::IsGradient() const { return kind_ == VariantKind::System && info_ == &engine::Gradient::StaticType(); }

bool DataType::IsAssignableTo(const DataType& to) const {
    if (IsNull() || to.IsNull()) return false;
    if (to.kind_ == VariantKind::Any) return true;
    if (kind_ != to.kind_) return false;
    switch (kind_) {
        case VariantKind::Int:
        case VariantKind::Number:
            // Declared on both sides: exactly the same C++ type. A value's number fits any width.
            if (cpp_ && to.cpp_) return *cpp_ == *to.cpp_;
            return !(to.IsLayerMask() && cpp_) && !(IsLayerMask() && to.cpp_);
        case VariantKind::Object:
            if (!to.info_) return true;
            // An object type without a known class fits only the root Object.
            return info_ ? info_->IsSubclassOf(*to.info_) : to.info_ == &engine::Object::StaticType();
        case VariantKind::System:
            // Without registry info on both sides, only two unregistered types with the same C++
            // type match.
            if (!info_ || !to.info_) return info_ == to.info_ && cpp_ && to.cpp_ && *cpp_ == *to.cpp_;
            return info_->IsSubclassOf(*to.info_);
        case VariantKind::Enum: return !to.info_ || info_ == to.info_;
        // Element types must match in both directions, so a list of a derived class does not fit a
        // list of its base, although each element would.
        case VariantKind::List: return Element() == to.Element();
        default: return true;
    }
}

std::string DataType::Name() const {
    if (info_) return info_->name;
    if (IsList()) return "List<" + Element().Name() + ">";
    return engine::VariantKindName(kind_);
}

}  // namespace vantor::variables
