/*
 * Gives each value type a set of static functions that a named variable class can take as a
 * template argument, as NVector3 does with VectorTraits. A set supplies the starting value, the
 * value of an unbound read, conversion to and from Variant, comparison and text. Unbox may convert
 * or throw, while IsExact only tells whether the variant already holds the very type. Compare
 * gives -1, 0 or 1 for ordered types and 0 or kNotEqual for the others.
 */
#pragma once
#include <cmath>
#include <string>

#include "engine/core/VariantTraits.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation::detail {

using engine::Variant;
using engine::VariantKind;

// Needs only the < operator: Order(3, 5) is -1 and Order(5, 3) is 1. Values that are not less
// either way give 0.
inline int32_t Order(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }
std::string FloatText(float f);

// Squared length below this: the vectors and colours are equal.
inline constexpr float kVectorEpsilonSq = 9.99999944e-11f;
// Dot product above this: the rotations are equal.
inline constexpr float kQuaternionDot = 0.999998987f;

struct IntTraits {
    static int32_t New() { return 0; }
    static int32_t Unbound() { return 0; }
    static Variant Box(int32_t v) { return Variant(v); }
    static int32_t Unbox(const Variant& v) { return engine::VariantTraits<int32_t>::From(v); }
    // The kind alone is not enough, because the variant also records which integer type was boxed.
    static bool IsExact(const Variant& v) {
        return v.kind() == VariantKind::Int && v.boxed() == engine::BoxedType::Int32;
    }
    static int32_t Compare(int32_t a, int32_t b) { return Order(a, b); }
    static std::string Text(int32_t v) { return std::to_string(v); }
};
struct FloatTraits {
    static float New() { return 0; }
    static float Unbound() { return 0; }
    static Variant Box(float v) { return Variant(v); }
    // Takes any numeric variant, so the integer 3 becomes 3.0f; anything else throws instead of
    // turning into 0.
    static float Unbox(const Variant& v) {
        if (!v.IsNumeric())
            throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to float");
        return float(v.AsNumber());
    }
    static bool IsExact(const Variant& v) {
        return v.kind() == VariantKind::Number && v.boxed() == engine::BoxedType::Float;
    }
    // NaN sorts below every number and equals NaN.
    static int32_t Compare(float a, float b) {
        // NaN needs its own step, because < is false both ways and Order(NaN, 1) would give 0;
        // here the result is -1, and 1 with the arguments swapped.
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) ? (std::isnan(b) ? 0 : -1) : 1;
        return Order(a, b);
    }
    static std::string Text(float v) { return FloatText(v); }
};
struct BoolTraits {
    static bool New() { return false; }
    static bool Unbound() { return false; }
    static Variant Box(bool v) { return Variant(v); }
    static bool Unbox(const Variant& v) { return v.AsBool(); }
    static bool IsExact(const Variant& v) { return v.kind() == VariantKind::Bool; }
    // As integers false is 0 and true is 1, so false sorts first.
    static int32_t Compare(bool a, bool b) { return Order(int(a), int(b)); }
    static std::string Text(bool v) { return v ? "True" : "False"; }
};
// Text: an unbound or failed read gives none, which the untyped face shows as nil.
struct StringTraits {
    static std::string New() { return {}; }
    static std::string Unbound() { return {}; }
    static Variant Box(const std::string& v) { return Variant(v); }
    // Nil is tested first and reads as empty text, without reaching AsString.
    static std::string Unbox(const Variant& v) { return v.IsNil() ? std::string() : v.AsString(); }
    static bool IsExact(const Variant& v) { return v.kind() == VariantKind::String; }
    // string::compare promises only a sign, so Order reduces it to -1, 0 or 1.
    static int32_t Compare(const std::string& a, const std::string& b) { return Order(a.compare(b), 0); }
    static std::string Text(const std::string& v) { return v; }
};
// V and VK must belong together: Unbox tests the variant against VK and then reads it as V.
template <class V, VariantKind VK>
struct VectorTraits {
    static V New() { return V(); }
    static V Unbound() { return V(); }
    static Variant Box(V v) { return Variant(v); }
    static V Unbox(const Variant& v) {
        if (v.kind() != VK)
            throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to " +
                                engine::VariantKindName(VK));
        return engine::VariantTraits<V>::From(v);
    }
    static bool IsExact(const Variant& v) { return v.kind() == VK; }
    // Values 0.000005 apart give 2.5e-11, below the limit, and count as equal; 0.00002 apart gives
    // 4e-10 and kNotEqual. The result carries no order, so it cannot serve for sorting.
    static int32_t Compare(V a, V b) { return (a - b).sqrMagnitude() < kVectorEpsilonSq ? 0 : kNotEqual; }
    static std::string Text(V v) { return Variant(v).ToString(); }
};
struct QuaternionTraits {
    static engine::Quaternion New() { return engine::Quaternion::identity(); }
    // All zeros is not a rotation, which sets an unbound read apart from the identity of a new
    // variable.
    static engine::Quaternion Unbound() { return engine::Quaternion(0, 0, 0, 0); }
    static Variant Box(engine::Quaternion v) { return Variant(v); }
    static engine::Quaternion Unbox(const Variant& v) { return v.AsQuaternion(); }
    static bool IsExact(const Variant& v) { return v.kind() == VariantKind::Quaternion; }
    static int32_t Compare(engine::Quaternion a, engine::Quaternion b) {
        // For unit quaternions the dot product is the cosine of half the angle between them, so
        // the limit is about 0.16 degrees.
        return engine::Quaternion::Dot(a, b) > kQuaternionDot ? 0 : kNotEqual;
    }
    static std::string Text(engine::Quaternion v) { return Variant(v).ToString(); }
};
struct RectTraits {
    static engine::Rect New() { return engine::Rect(); }
    static engine::Rect Unbound() { return engine::Rect(); }
    static Variant Box(engine::Rect v) { return Variant(v); }
    static engine::Rect Unbox(const Variant& v) { return v.AsRect(); }
    static bool IsExact(const Variant& v) { return v.kind() == VariantKind::Rect; }
    static int32_t Compare(engine::Rect a, engine::Rect b) {
        // Compares exactly, without the tolerance used for vectors and colours.
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height ? 0 : kNotEqual;
    }
    static std::string Text(engine::Rect v) { return Variant(v).ToString(); }
};
struct ColorTraits {
    // A new colour is opaque white, while an unbound read gives fully transparent black.
    static engine::Color New() { return engine::Color(1, 1, 1, 1); }
    static engine::Color Unbound() { return engine::Color(0, 0, 0, 0); }
    static Variant Box(engine::Color v) { return Variant(v); }
    static engine::Color Unbox(const Variant& v) { return v.AsColor(); }
    static bool IsExact(const Variant& v) { return v.kind() == VariantKind::Color; }
    static int32_t Compare(engine::Color a, engine::Color b) {
        // Alpha counts like the other channels. A difference of 1/255 in one channel squares to
        // about 1.5e-5, far over the limit.
        float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
        return dr * dr + dg * dg + db * db + da * da < kVectorEpsilonSq ? 0 : kNotEqual;
    }
    static std::string Text(engine::Color v) { return Variant(v).ToString(); }
};

}  // namespace vantor::CoreFoundation::detail
