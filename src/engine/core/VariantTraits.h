/*
 * Converts C++ values to and from Variant, with the conversion picked at compile time by the
 * VariantTraits specialisation for the type. To boxes a value, From unboxes it and throws
 * ArgumentError when the value doesn't fit, and kind and type() describe the type without needing
 * a value. Lists, Ref handles and callbacks build on the traits of their element, pointer,
 * argument and result types. ShapeOf gathers the same description into one constant per type. The
 * primary template is only declared, so using a type with no specialisation fails to compile.
 */
#pragma once
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/TypeInfo.h"
#include "engine/core/Variant.h"

namespace vantor::engine {

// Maps an enum type to its registered TypeInfo; specialise through VANTOR_ENUM_TYPE.
template <class E>
struct EnumTraits {
    // With this default an enum still converts, but its Variant carries a null type and so prints
    // as a number.
    static const TypeInfo* Type() { return nullptr; }
};

// Detection by substitution: if T::StaticType() doesn't compile, the true specialisation drops out
// and this false one is left.
template <class T, class = void>
struct HasStaticType : std::false_type {};
// A plain class whose objects know their own registered type (a virtual DynamicType()), so that a
// handle of the base type still travels as the object's own class.
template <class T, class = void>
struct HasDynamicType : std::false_type {};
// The call is tried on a const T&, so a DynamicType() that isn't const doesn't count.
template <class T>
struct HasDynamicType<T, std::void_t<decltype(std::declval<const T&>().DynamicType())>> : std::true_type {};
template <class T>
struct HasStaticType<T, std::void_t<decltype(T::StaticType())>> : std::true_type {};

// Conversion between C++ values and Variant for the type registry's binders.
template <class T, class = void>
struct VariantTraits;

// From inherits the accessor's conversions, so a Vector2 parameter also accepts a Vector3 and
// loses its z.
#define VANTOR_VARIANT_SIMPLE(T, K, AS)                      \
    template <>                                              \
    struct VariantTraits<T> {                                \
        static constexpr VariantKind kind = VariantKind::K;  \
        static const TypeInfo* type() { return nullptr; }    \
        static Variant To(const T& v) { return Variant(v); } \
        static T From(const Variant& v) { return v.AS(); }   \
    };
VANTOR_VARIANT_SIMPLE(bool, Bool, AsBool)
VANTOR_VARIANT_SIMPLE(std::string, String, AsString)
VANTOR_VARIANT_SIMPLE(Vector2, Vector2, AsVector2)
VANTOR_VARIANT_SIMPLE(Vector3, Vector3, AsVector3)
VANTOR_VARIANT_SIMPLE(Vector4, Vector4, AsVector4)
VANTOR_VARIANT_SIMPLE(Quaternion, Quaternion, AsQuaternion)
VANTOR_VARIANT_SIMPLE(Color, Color, AsColor)
VANTOR_VARIANT_SIMPLE(Rect, Rect, AsRect)
#undef VANTOR_VARIANT_SIMPLE

template <>
struct VariantTraits<Variant> {
    // Any is a marker for parameters and never the kind of a boxed value; To and From copy the
    // Variant whole, including its BoxedType.
    static constexpr VariantKind kind = VariantKind::Any;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(const Variant& v) { return v; }
    static Variant From(const Variant& v) { return v; }
};

template <class T>
struct VariantTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr VariantKind kind = VariantKind::Int;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(T v) {
        Variant r(static_cast<int64_t>(v));
        constexpr bool s = std::is_signed_v<T>;
        // The int64_t constructor has tagged the value by its own width, so the tag is replaced
        // with the one for T: int32_t gives Int32, while int16_t and uint32_t give Other.
        return r.set_boxed(s && sizeof(T) == 4   ? BoxedType::Int32
                           : s && sizeof(T) == 8 ? BoxedType::Int64
                                                 : BoxedType::Other);
    }
    static T From(const Variant& v) {
        int64_t i = v.AsInt();
        // The split keeps the maximum of an unsigned 64-bit type out of a cast to int64_t, where
        // it would turn negative. Narrower types check both ends: for uint8_t, 300 and -1 both
        // throw.
        if constexpr (sizeof(T) < 8 || std::is_signed_v<T>) {
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (sizeof(T) < 8 && i > static_cast<int64_t>(std::numeric_limits<T>::max())))
                throw ArgumentError("integer " + std::to_string(i) + " out of range");
        } else if (i < 0) {
            // An unsigned 64-bit target can hold any non-negative int64_t, so the sign is the only
            // thing to test.
            throw ArgumentError("integer " + std::to_string(i) + " out of range");
        }
        return static_cast<T>(i);
    }
};

template <class T>
struct VariantTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr VariantKind kind = VariantKind::Number;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(T v) {
        Variant r(static_cast<double>(v));
        // A float widens to double without loss; the tag remembers that it was a float. Other
        // floating types are tagged Double.
        return r.set_boxed(std::is_same_v<T, float> ? BoxedType::Float : BoxedType::Double);
    }
    // AsNumber also takes Int and Enum, so 1 arrives as 1.0. Converting to float may round.
    static T From(const Variant& v) { return static_cast<T>(v.AsNumber()); }
};

template <class E>
struct VariantTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr VariantKind kind = VariantKind::Enum;
    static const TypeInfo* type() { return EnumTraits<E>::Type(); }
    static Variant To(E v) { return Variant(EnumValue{type(), static_cast<int64_t>(v)}); }
    // Reading through AsInt lets a plain Int or a whole Number stand for an enumerator: 2 and 2.0
    // give the same result.
    static E From(const Variant& v) { return static_cast<E>(v.AsInt()); }
};

// Engine objects travel as handles; a destroyed object arrives as null.
template <class T>
struct VariantTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr VariantKind kind = VariantKind::Object;
    static const TypeInfo* type() { return &std::remove_const_t<T>::StaticType(); }
    // A null pointer still gives kind Object, holding an empty handle, unlike a null shared_ptr
    // below, which becomes Nil.
    static Variant To(T* v) { return Variant(static_cast<const Object*>(v)); }
    static T* From(const Variant& v) {
        if (v.IsNil()) return nullptr;
        Object* o = v.AsObject();
        if (!o) return nullptr;
        // This check is what makes the static_cast below valid. Subclasses of T pass; a live
        // object of another class throws, whereas Nil and destroyed objects have already returned
        // null.
        if (!o->IsA(*type())) throw ArgumentError("expected " + type()->name + ", got " + o->GetType().name);
        return static_cast<T*>(o);
    }
};

template <class T>
struct VariantTraits<Ref<T>> {
    static constexpr VariantKind kind = VariantKind::Object;
    static const TypeInfo* type() { return &T::StaticType(); }
    static Variant To(const Ref<T>& v) { return Variant(ObjectRef(v)); }
    // Goes through the pointer traits, so the class check and the null rules are the same for
    // Ref<T> and T*.
    static Ref<T> From(const Variant& v) { return Ref<T>(VariantTraits<T*>::From(v)); }
};

// Plain C++ objects with a registered type, shared.
template <class T>
struct VariantTraits<std::shared_ptr<T>, std::enable_if_t<!std::is_base_of_v<Object, T>>> {
    static constexpr VariantKind kind = VariantKind::System;
    static const TypeInfo* type() {
        if constexpr (HasStaticType<T>::value) return &T::StaticType();
        else return nullptr;
    }
    static Variant To(const std::shared_ptr<T>& v) {
        if (!v) return Variant();
        // SystemObject stores a shared_ptr<void>, which can't hold a pointer to const, so
        // constness is dropped here.
        auto p = std::const_pointer_cast<std::remove_const_t<T>>(v);
        // dynamic_cast<void*> yields the start of the most derived object, which can differ from
        // p.get() under multiple inheritance. The aliasing constructor stores that address while
        // still sharing ownership with p.
        if constexpr (HasDynamicType<T>::value) {
            // The registry addresses a member through the object's own class: hand out that address.
            return Variant(SystemObject{std::shared_ptr<void>(p, dynamic_cast<void*>(p.get())), &v->DynamicType()});
        }
        return Variant(SystemObject{std::static_pointer_cast<void>(p), type()});
    }
    static std::shared_ptr<T> From(const Variant& v) {
        if (v.IsNil()) return nullptr;
        const SystemObject& s = v.AsSystem();
        // A registered T accepts its own type and subclasses; an object that carries no type is
        // rejected.
        if (type() && (!s.type || !s.type->IsSubclassOf(*type()))) throw ArgumentError("expected " + type()->name);
        return std::static_pointer_cast<T>(s.ptr);
    }
};

template <class T>
struct VariantTraits<std::vector<T>> {
    static constexpr VariantKind kind = VariantKind::List;
    static const TypeInfo* type() { return nullptr; }
    // Builds a new list, converting element by element, so later changes to the C++ vector don't
    // show in the Variant.
    static Variant To(const std::vector<T>& v) {
        VariantList l;
        l.reserve(v.size());
        for (const auto& e : v) l.push_back(VariantTraits<T>::To(e));
        return Variant(std::move(l));
    }
    // Nil reads as an empty vector. One element that fails to convert throws, and the elements
    // gathered so far are discarded.
    static std::vector<T> From(const Variant& v) {
        std::vector<T> out;
        if (v.IsNil()) return out;
        for (const auto& e : v.AsList()) out.push_back(VariantTraits<T>::From(e));
        return out;
    }
};

namespace detail {
template <class R, class... A>
struct FunctionCallable : Callable {
    std::function<R(A...)> f;
    void Invoke(std::span<const Variant> args, std::vector<Variant>& results) override {
        // Must run before Call, which indexes args up to the parameter count. Surplus arguments
        // are ignored: a two-parameter callback given three uses the first two.
        if (args.size() < sizeof...(A))
            throw ArgumentError("callback expects " + std::to_string(sizeof...(A)) + " arguments");
        Call(args, results, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    void Call(std::span<const Variant> args, std::vector<Variant>& results, std::index_sequence<I...>);
};
}  // namespace detail

// Typed callbacks from a Callable (a script function or another C++ function).
template <class R, class... A>
struct VariantTraits<std::function<R(A...)>> {
    static constexpr VariantKind kind = VariantKind::Function;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(const std::function<R(A...)>& f);
    static std::function<R(A...)> From(const Variant& v) {
        if (v.IsNil()) return {};
        CallablePtr c = v.AsFunction();
        // Capturing c by value keeps the callable alive as long as the std::function or a copy of
        // it exists.
        return [c](A... a) -> R {
            // The extra slot avoids a zero-length array when the callback has no parameters; the
            // span passes on just the real arguments.
            Variant args[sizeof...(A) + 1] = {VariantTraits<std::decay_t<A>>::To(a)...};
            std::vector<Variant> results;
            c->Invoke(std::span<const Variant>(args, sizeof...(A)), results);
            if constexpr (!std::is_void_v<R>) {
                // A callee that returns nothing yields a default value, so R must be default
                // constructible. Results after the first are ignored.
                if (results.empty()) return R{};
                return VariantTraits<std::decay_t<R>>::From(results[0]);
            }
        };
    }
};

template <class R, class... A>
Variant VariantTraits<std::function<R(A...)>>::To(const std::function<R(A...)>& f) {
    // An empty function becomes Nil, and From turns Nil back into an empty function, so emptiness
    // survives the round trip.
    if (!f) return Variant();
    auto fn = std::make_shared<detail::FunctionCallable<R, A...>>();
    fn->f = f;
    return Variant(CallablePtr(fn));
}

template <class R, class... A>
template <size_t... I>
void detail::FunctionCallable<R, A...>::Call(std::span<const Variant> args, std::vector<Variant>& results,
                                             std::index_sequence<I...>) {
    // Decaying the parameter type lets a const std::string& parameter use the std::string traits;
    // the converted temporary lives until the call returns. A void function adds nothing to
    // results, others append one value.
    if constexpr (std::is_void_v<R>) f(VariantTraits<std::decay_t<A>>::From(args[I])...);
    else results.push_back(VariantTraits<std::decay_t<R>>::To(f(VariantTraits<std::decay_t<A>>::From(args[I])...)));
}

template <>
struct VariantTraits<CallablePtr> {
    static constexpr VariantKind kind = VariantKind::Function;
    static const TypeInfo* type() { return nullptr; }
    static Variant To(const CallablePtr& f) { return f ? Variant(f) : Variant(); }
    static CallablePtr From(const Variant& v) { return v.IsNil() ? nullptr : v.AsFunction(); }
};

namespace detail {
// The order of tests matters: bool and char are integral too, so they must be caught before the
// size-based branch, and float before the general floating case. An unsigned 16-bit integer ends
// as UInt16; classes and enums end as None.
template <class T>
constexpr ScalarType ScalarOf() {
    if constexpr (std::is_same_v<T, bool>) return ScalarType::Bool;
    else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char16_t>) return ScalarType::Char;
    else if constexpr (std::is_same_v<T, float>) return ScalarType::Float;
    else if constexpr (std::is_floating_point_v<T>) return ScalarType::Double;
    else if constexpr (std::is_integral_v<T>) {
        constexpr bool s = std::is_signed_v<T>;
        if constexpr (sizeof(T) == 1) return s ? ScalarType::Int8 : ScalarType::UInt8;
        else if constexpr (sizeof(T) == 2) return s ? ScalarType::Int16 : ScalarType::UInt16;
        else if constexpr (sizeof(T) == 4) return s ? ScalarType::Int32 : ScalarType::UInt32;
        else return s ? ScalarType::Int64 : ScalarType::UInt64;
    } else return ScalarType::None;
}
// void marks a type that isn't a list; MakeShape tests for it before setting element.
template <class T>
struct ListElement {
    using type = void;
};
template <class E>
struct ListElement<std::vector<E>> {
    using type = E;
};
}  // namespace detail

template <class T>
const ValueShape& ShapeOf();

namespace detail {
// Gives the element shape as a function to call later, so nesting unfolds one level at a time:
// vector<vector<int>> leads to vector<int>, and that to int.
template <class E>
const ValueShape* ShapeFn() {
    return &ShapeOf<E>();
}
}  // namespace detail

namespace detail {
template <class T>
constexpr ValueShape MakeShape() {
    ValueShape v;
    v.kind = VariantTraits<T>::kind;
    v.scalar = ScalarOf<T>();
    // Stores the address of type() instead of calling it, which keeps this function constexpr and
    // delays the lookup until someone needs the TypeInfo.
    v.type = &VariantTraits<T>::type;
    using E = typename ListElement<T>::type;
    if constexpr (!std::is_void_v<E>) v.element = &ShapeFn<E>;
    v.cpp = &typeid(T);
    return v;
}
// Constant data, one per type: registering a member reads its address without running code.
template <class T>
inline constexpr ValueShape kShape = MakeShape<T>();
}  // namespace detail

// The member shape of a bindable C++ type.
template <class T>
const ValueShape& ShapeOf() {
    // kShape is an inline variable, so repeated calls for one T return the same address.
    return detail::kShape<T>;
}

}  // namespace vantor::engine
