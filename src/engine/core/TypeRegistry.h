#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeHooks.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/VariantTraits.h"

namespace vantor::engine {

template <class T>
class ClassBuilder;

// Where a registered type's info lives once its library registered it (immutable afterwards).
template <class T>
struct TypeSlot {
    static inline const TypeInfo* info = nullptr;
};

// A type used before its library's Register...Types() ran: InvalidOperationError naming it.
[[noreturn]] void ThrowUnregistered(std::string_view name);
// A type registered before its base: InvalidOperationError naming both.
[[noreturn]] void ThrowBaseUnregistered(std::string_view name, const std::type_info& base);

template <class T>
const TypeInfo& RegisteredType(std::string_view name) {
    if (const TypeInfo* t = TypeSlot<T>::info) return *t;
    ThrowUnregistered(name);
}

// Every class that scripts, content files or reflection touch is registered here once, by its
// own Bind function. Each library registers its types explicitly, in dependency order, from one
// Register<Library>Types() function (see TypeRegistration); StaticType() only reads the result.
class TypeRegistry {
public:
    static TypeRegistry& Instance();

    const TypeInfo* Find(std::string_view name) const;  // by registry name, then script name
    const std::vector<const TypeInfo*>& Types() const { return ordered_; }
    // Makes an object of a registered class by name; ArgumentError when unknown or abstract.
    std::unique_ptr<Object> Create(std::string_view name) const;

    // Two steps, so that a member whose type is the class itself can resolve it while binding.
    template <class T>
    VANTOR_REGISTRATION TypeInfo& DeclareType(std::string_view name, const TypeInfo* base);
    template <class T, class Bind>
    VANTOR_REGISTRATION void BindType(TypeInfo& t, Bind&& bind) {
        ClassBuilder<T> b(t);
        bind(b);
    }
    template <class E>
    VANTOR_REGISTRATION const TypeInfo& DefineEnum(std::string_view name,
                                                   std::initializer_list<std::pair<const char*, E>> values);
    VANTOR_REGISTRATION const TypeInfo& DefineStatic(std::string_view name,
                                                     const std::function<void(ClassBuilder<void>&)>& bind);
    VANTOR_REGISTRATION TypeInfo& DeclareStatic(std::string_view name) {
        return Add(name, TypeKind::StaticLibrary, nullptr);
    }

    // Declares T under its slot; Base (void for none) must be registered already. Returns null
    // when T is registered already, so that registering twice is harmless.
    template <class T, class Base>
    VANTOR_REGISTRATION TypeInfo* DeclareRegistered(std::string_view name) {
        if (TypeSlot<T>::info) return nullptr;
        const TypeInfo* base = nullptr;
        if constexpr (!std::is_void_v<Base>) {
            base = TypeSlot<Base>::info;
            if (!base) ThrowBaseUnregistered(name, typeid(Base));
        }
        TypeInfo& t = DeclareType<T>(name, base);
        TypeSlot<T>::info = &t;
        return &t;
    }
    template <class T>
    VANTOR_REGISTRATION TypeInfo* DeclareLibrary(std::string_view name) {
        if (TypeSlot<T>::info) return nullptr;
        TypeInfo& t = DeclareStatic(name);
        TypeSlot<T>::info = &t;
        return &t;
    }

    // Memory for registered members' parts (see RegistryArenaAllocate).
    VANTOR_REGISTRATION void* Allocate(size_t size, size_t align);

private:
    VANTOR_REGISTRATION TypeInfo& Add(std::string_view name, TypeKind kind, const TypeInfo* base);
    std::vector<std::unique_ptr<std::byte[]>> arenaBlocks_;
    std::byte* arenaNext_ = nullptr;
    size_t arenaLeft_ = 0;
    // Keyed by a view of each type's own name, which never changes once added.
    // Hashed: the names share long prefixes, which made every ordered comparison a long one.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string_view, std::unique_ptr<TypeInfo>, NameHash, std::equal_to<>> byName_;
    std::unordered_map<std::string, const TypeInfo*, NameHash, std::equal_to<>> byScriptName_;
    std::vector<const TypeInfo*> ordered_;
    friend class ClassBuilderBase;
};

namespace detail {

template <class T>
struct SelfCast {
    static T* Get(void* self) {
        if constexpr (std::is_void_v<T>) return nullptr;
        else if constexpr (std::is_base_of_v<Object, T>) return static_cast<T*>(static_cast<Object*>(self));
        else return static_cast<T*>(self);
    }
};

// Parameters: `U&` (non-const lvalue reference to a non-object) is an out parameter.
template <class P>
constexpr bool IsOutParam = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
                            !std::is_base_of_v<Object, std::remove_reference_t<P>>;

template <class P>
using ParamValue = std::decay_t<P>;

template <class P>
VANTOR_REGISTRATION ParamInfo MakeParam() {
    using V = ParamValue<P>;
    ParamInfo p;
    p.kind = VariantTraits<V>::kind;
    p.type = VariantTraits<V>::type();
    p.shape = &ShapeOf<V>();
    p.isOut = IsOutParam<P>;
    p.nullable = std::is_pointer_v<V> || p.kind == VariantKind::Function || p.kind == VariantKind::System ||
                 p.kind == VariantKind::Any;
    return p;
}

template <class... P>
VANTOR_REGISTRATION std::vector<ParamInfo> MakeParams() {
    return {MakeParam<P>()...};
}

// Calls f(self?, args...) pulling inputs from `args` in order and appending the result, then the
// out parameters, to `results`.
template <class R, class... P, class F>
void InvokeWith(F& f, std::span<const Variant> args, std::vector<Variant>& results) {
    std::tuple<ParamValue<P>...> values;
    size_t in = 0;
    auto load = [&](auto& slot, auto tag) {
        using Q = typename decltype(tag)::type;
        if constexpr (!IsOutParam<Q>) {
            if (in < args.size()) slot = VariantTraits<ParamValue<Q>>::From(args[in]);
            ++in;
        }
    };
    [&]<size_t... I>(std::index_sequence<I...>) { (load(std::get<I>(values), std::type_identity<P>{}), ...); }
    (std::index_sequence_for<P...>{});
    auto call = [&]<size_t... I>(std::index_sequence<I...>)->decltype(auto) { return f(std::get<I>(values)...); };
    if constexpr (std::is_void_v<R>) {
        call(std::index_sequence_for<P...>{});
    } else {
        results.push_back(VariantTraits<std::decay_t<R>>::To(call(std::index_sequence_for<P...>{})));
    }
    auto store = [&](auto& slot, auto tag) {
        using Q = typename decltype(tag)::type;
        if constexpr (IsOutParam<Q>) results.push_back(VariantTraits<ParamValue<Q>>::To(slot));
    };
    [&]<size_t... I>(std::index_sequence<I...>) { (store(std::get<I>(values), std::type_identity<P>{}), ...); }
    (std::index_sequence_for<P...>{});
}

// The typed form of a method: made when no parameter is an out parameter and the function takes
// its inputs as const references (by value or const reference in C++).
template <class R, class... P, class Call>
VANTOR_REGISTRATION void MakeTypedMethod(MethodOverload& o, Call call) {
    using RV = std::conditional_t<std::is_void_v<R>, void, std::decay_t<R>>;
    if constexpr ((!IsOutParam<P> && ...) &&
                  (std::is_void_v<R> ||
                   std::is_copy_constructible_v<RV>)&&std::is_invocable_v<Call&, void*, const ParamValue<P>&...>) {
        o.typed = TypedCall::Make<RV(ParamValue<P>...)>(
            [call](void* self, const ParamValue<P>&... a) mutable -> RV { return call(self, a...); });
    }
}

template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... P>
struct FnTraits<R (*)(P...)> {
    using Result = R;
    using Params = std::tuple<P...>;
};
template <class R, class C, class... P>
struct FnTraits<R (C::*)(P...)> {
    using Result = R;
    using Class = C;
    using Params = std::tuple<P...>;
};
template <class R, class C, class... P>
struct FnTraits<R (C::*)(P...) const> : FnTraits<R (C::*)(P...)> {};
template <class R, class C, class... P>
struct FnTraits<R (C::*)(P...) noexcept> : FnTraits<R (C::*)(P...)> {};
template <class R, class C, class... P>
struct FnTraits<R (C::*)(P...) const noexcept> : FnTraits<R (C::*)(P...)> {};
template <class R, class... P>
struct FnTraits<R (*)(P...) noexcept> : FnTraits<R (*)(P...)> {};

}  // namespace detail

// Shared, type-erased part of the builders.
class ClassBuilderBase {
public:
    VANTOR_REGISTRATION explicit ClassBuilderBase(TypeInfo& t);
    VANTOR_REGISTRATION ~ClassBuilderBase();
    ClassBuilderBase(const ClassBuilderBase&) = delete;
    ClassBuilderBase& operator=(const ClassBuilderBase&) = delete;
    TypeInfo& info() { return t_; }
    VANTOR_REGISTRATION void AddConstant(std::string_view name, Variant&& value);

protected:
    // Names arrive as views and become strings here, in one place, not at every call site.
    VANTOR_REGISTRATION MethodInfo& MethodSlot(std::string_view name, bool isStatic);
    VANTOR_REGISTRATION void AddProperty(std::string_view name, PropertyInfo&& p);
    VANTOR_REGISTRATION void AddEvent(std::string_view name, EventInfo&& e);
    VANTOR_REGISTRATION void SetScriptName(std::string_view name);
    TypeInfo& t_;
};

// Members every builder has (static libraries have only these). D is the concrete builder.
template <class D>
class StaticMembers : public ClassBuilderBase {
public:
    using ClassBuilderBase::ClassBuilderBase;

    VANTOR_REGISTRATION D& ScriptName(std::string_view n) {
        SetScriptName(n);
        return self();
    }

    // A static variable read/written through callbacks.
    template <class V>
    VANTOR_REGISTRATION D& StaticProperty(std::string_view name, std::function<V()> get,
                                          std::function<void(V)> set = {}, uint32_t flags = PropNone) {
        PropertyInfo p;
        p.kind = VariantTraits<V>::kind;
        p.valueType = VariantTraits<V>::type();
        p.shape = &ShapeOf<V>();
        p.flags = flags | PropStatic;
        p.get = [get](void*) { return VariantTraits<V>::To(get()); };
        if (set) p.set = [set](void*, const Variant& v) { set(VariantTraits<V>::From(v)); };
        AddProperty(name, std::move(p));
        return self();
    }

    // A static event: scripts add and remove handlers with `:Add(fn)` and `:Remove(fn)`.
    VANTOR_REGISTRATION D& StaticEvent(std::string_view name, std::function<void(const CallablePtr&)> add,
                                       std::function<void(const CallablePtr&)> remove) {
        EventInfo e;
        e.isStatic = true;
        e.add = [add](void*, const CallablePtr& f) { add(f); };
        e.remove = [remove](void*, const CallablePtr& f) { remove(f); };
        AddEvent(name, std::move(e));
        return self();
    }

    // A static function (free function or callable). The same name again adds an overload.
    template <class F>
    VANTOR_REGISTRATION D& StaticMethod(std::string_view name, F f) {
        using G = std::conditional_t<std::is_function_v<F>, F*, F>;
        using Tr = detail::FnTraits<G>;
        AddStatic(name, G(f), static_cast<typename Tr::Params*>(nullptr), static_cast<typename Tr::Result*>(nullptr));
        return self();
    }

    // A raw overload: the binder checks nothing beyond the declared parameters.
    VANTOR_REGISTRATION D& RawMethod(std::string_view name, bool isStatic, std::vector<ParamInfo> params,
                                     bool hasResult, MethodInvoker invoke) {
        MethodOverload o;
        o.params = std::move(params);
        o.hasResult = hasResult;
        o.invoke = std::move(invoke);
        MethodSlot(name, isStatic).overloads.push_back(std::move(o));
        return self();
    }

    VANTOR_REGISTRATION D& Constant(std::string_view name, Variant value) {
        AddConstant(name, std::move(value));
        return self();
    }

private:
    D& self() { return static_cast<D&>(*this); }
    template <class F, class... P, class R>
    VANTOR_REGISTRATION void AddStatic(std::string_view name, F f, std::tuple<P...>*, R*) {
        MethodOverload o;
        o.params = detail::MakeParams<P...>();
        o.hasResult = !std::is_void_v<R>;
        o.invoke = [f](void*, std::span<const Variant> args, std::vector<Variant>& results) mutable {
            auto call = [&](auto&&... a) -> decltype(auto) { return f(std::forward<decltype(a)>(a)...); };
            detail::InvokeWith<R, P...>(call, args, results);
        };
        MethodSlot(name, true).overloads.push_back(std::move(o));
    }
};

template <>
class ClassBuilder<void> : public StaticMembers<ClassBuilder<void>> {
public:
    using StaticMembers::StaticMembers;
};

// Fluent registration of one type's members.
template <class T>
class ClassBuilder : public StaticMembers<ClassBuilder<T>> {
    using StaticMembers<ClassBuilder<T>>::t_;
    using StaticMembers<ClassBuilder<T>>::AddProperty;
    using StaticMembers<ClassBuilder<T>>::MethodSlot;
    using StaticMembers<ClassBuilder<T>>::AddEvent;

public:
    using StaticMembers<ClassBuilder<T>>::StaticMembers;

    VANTOR_REGISTRATION ClassBuilder& Abstract() {
        t_.isAbstract = true;
        t_.factory = nullptr;
        return *this;
    }

    // A data member: read and written directly; serialized (stored in content files) by default.
    template <class M>
    VANTOR_REGISTRATION ClassBuilder& Field(std::string_view name, M T::*member, uint32_t flags = PropSerialized) {
        PropertyInfo p;
        p.kind = VariantTraits<M>::kind;
        p.valueType = VariantTraits<M>::type();
        p.shape = &ShapeOf<M>();
        p.flags = flags | PropField;
        p.get = [member](void* self) { return VariantTraits<M>::To(detail::SelfCast<T>::Get(self)->*member); };
        p.set = [member](void* self, const Variant& v) {
            detail::SelfCast<T>::Get(self)->*member = VariantTraits<M>::From(v);
        };
        if constexpr (std::is_copy_constructible_v<M>)
            p.typedGet =
                TypedCall::Make<M()>([member](void* self) -> M { return detail::SelfCast<T>::Get(self)->*member; });
        if constexpr (std::is_copy_assignable_v<M>)
            p.typedSet = TypedCall::Make<void(M)>(
                [member](void* self, const M& v) { detail::SelfCast<T>::Get(self)->*member = v; });
        AddProperty(name, std::move(p));
        return *this;
    }

    // A property through a getter (member function or lambda taking T&) and an optional setter.
    template <class G>
    VANTOR_REGISTRATION ClassBuilder& Property(std::string_view name, G getter, uint32_t flags = PropNone) {
        return PropertyImpl(name, getter, nullptr, flags);
    }
    template <class G, class S>
    VANTOR_REGISTRATION ClassBuilder& Property(std::string_view name, G getter, S setter, uint32_t flags = PropNone) {
        return PropertyImpl(name, getter, setter, flags);
    }

    // An instance method: a member function pointer, or a callable taking T& first. Registering
    // the same name again adds an overload.
    template <class F>
    VANTOR_REGISTRATION ClassBuilder& Method(std::string_view name, F f) {
        using Tr = detail::FnTraits<F>;
        if constexpr (std::is_member_function_pointer_v<F>) {
            AddMemberMethod(name, f, static_cast<typename Tr::Params*>(nullptr),
                            static_cast<typename Tr::Result*>(nullptr));
        } else {
            AddLambdaMethod(name, f, static_cast<typename Tr::Params*>(nullptr),
                            static_cast<typename Tr::Result*>(nullptr));
        }
        return *this;
    }

    // Attaches attribute data to the type, or to one of its members already registered.
    VANTOR_REGISTRATION ClassBuilder& AddAttribute(AttributePtr a) {
        t_.attributes.push_back(std::move(a));
        return *this;
    }
    VANTOR_REGISTRATION ClassBuilder& AddAttribute(std::string_view member, AttributePtr a) {
        for (auto& p : t_.properties)
            if (p.name == member) {
                p.attributes.push_back(std::move(a));
                return *this;
            }
        throw InvalidOperationError("attribute for unknown member '" + std::string(member) + "' of " + t_.name);
    }

    // Declares that T implements the interface I (found again with TypeInfo::As<I>).
    template <class I>
    VANTOR_REGISTRATION ClassBuilder& Implements() {
        static_assert(std::is_base_of_v<I, T>, "T must derive from the interface");
        t_.interfaces.push_back(
            {&typeid(I), [](void* self) -> void* { return static_cast<I*>(detail::SelfCast<T>::Get(self)); }});
        return *this;
    }

    VANTOR_REGISTRATION ClassBuilder& Event(std::string_view name, std::function<void(T&, const CallablePtr&)> add,
                                            std::function<void(T&, const CallablePtr&)> remove) {
        EventInfo e;
        e.add = [add](void* self, const CallablePtr& f) { add(*detail::SelfCast<T>::Get(self), f); };
        e.remove = [remove](void* self, const CallablePtr& f) { remove(*detail::SelfCast<T>::Get(self), f); };
        AddEvent(name, std::move(e));
        return *this;
    }

private:
    template <class G, class S>
    VANTOR_REGISTRATION ClassBuilder& PropertyImpl(std::string_view name, G getter, S setter, uint32_t flags) {
        PropertyInfo p;
        using V = std::decay_t<decltype(CallGetter(getter, std::declval<T&>()))>;
        p.kind = VariantTraits<V>::kind;
        p.valueType = VariantTraits<V>::type();
        p.shape = &ShapeOf<V>();
        p.flags = flags;
        p.get = [getter](void* self) {
            return VariantTraits<V>::To(CallGetter(getter, *detail::SelfCast<T>::Get(self)));
        };
        if constexpr (std::is_copy_constructible_v<V>)
            p.typedGet = TypedCall::Make<V()>(
                [getter](void* self) -> V { return CallGetter(getter, *detail::SelfCast<T>::Get(self)); });
        if constexpr (!std::is_null_pointer_v<S>) {
            p.set = [setter](void* self, const Variant& v) {
                T& obj = *detail::SelfCast<T>::Get(self);
                if constexpr (std::is_member_function_pointer_v<S>) (obj.*setter)(VariantTraits<V>::From(v));
                else setter(obj, VariantTraits<V>::From(v));
            };
            if constexpr (std::is_member_function_pointer_v<S>) {
                if constexpr (std::is_invocable_v<S, T&, const V&>)
                    p.typedSet = TypedCall::Make<void(V)>(
                        [setter](void* self, const V& v) { (detail::SelfCast<T>::Get(self)->*setter)(v); });
            } else if constexpr (std::is_invocable_v<S&, T&, const V&>) {
                p.typedSet = TypedCall::Make<void(V)>(
                    [setter](void* self, const V& v) mutable { setter(*detail::SelfCast<T>::Get(self), v); });
            }
        }
        AddProperty(name, std::move(p));
        return *this;
    }
    template <class G>
    static decltype(auto) CallGetter(G g, T& obj) {
        if constexpr (std::is_member_function_pointer_v<G>) return (obj.*g)();
        else if constexpr (std::is_member_object_pointer_v<G>) return obj.*g;
        else return g(obj);
    }

    template <class F, class... P, class R>
    VANTOR_REGISTRATION void AddMemberMethod(std::string_view name, F f, std::tuple<P...>*, R*) {
        MethodOverload o;
        o.params = detail::MakeParams<P...>();
        o.hasResult = !std::is_void_v<R>;
        o.invoke = [f](void* self, std::span<const Variant> args, std::vector<Variant>& results) {
            T* obj = detail::SelfCast<T>::Get(self);
            if (!obj) throw NullReferenceError("method called on a null object");
            auto call = [&](auto&&... a) -> decltype(auto) { return (obj->*f)(std::forward<decltype(a)>(a)...); };
            detail::InvokeWith<R, P...>(call, args, results);
        };
        if constexpr (!std::is_void_v<R>) o.resultShape = &ShapeOf<std::decay_t<R>>();
        if constexpr (std::is_invocable_v<F, T&, const detail::ParamValue<P>&...>)
            detail::MakeTypedMethod<R, P...>(o, [f](void* self, const detail::ParamValue<P>&... a) -> decltype(auto) {
                return (detail::SelfCast<T>::Get(self)->*f)(a...);
            });
        MethodSlot(name, false).overloads.push_back(std::move(o));
    }
    template <class F, class Self, class... P, class R>
    VANTOR_REGISTRATION void AddLambdaMethod(std::string_view name, F f, std::tuple<Self, P...>*, R*) {
        static_assert(std::is_same_v<std::decay_t<Self>, T>, "a method callable takes the object (T&) first");
        MethodOverload o;
        o.params = detail::MakeParams<P...>();
        o.hasResult = !std::is_void_v<R>;
        o.invoke = [f](void* self, std::span<const Variant> args, std::vector<Variant>& results) mutable {
            T* obj = detail::SelfCast<T>::Get(self);
            if (!obj) throw NullReferenceError("method called on a null object");
            auto call = [&](auto&&... a) -> decltype(auto) { return f(*obj, std::forward<decltype(a)>(a)...); };
            detail::InvokeWith<R, P...>(call, args, results);
        };
        if constexpr (!std::is_void_v<R>) o.resultShape = &ShapeOf<std::decay_t<R>>();
        if constexpr (std::is_invocable_v<F&, T&, const detail::ParamValue<P>&...>)
            detail::MakeTypedMethod<R, P...>(
                o, [f](void* self, const detail::ParamValue<P>&... a) mutable -> decltype(auto) {
                    return f(*detail::SelfCast<T>::Get(self), a...);
                });
        MethodSlot(name, false).overloads.push_back(std::move(o));
    }
};

// One library's registration: types are declared in the order added (a base before its derived
// types), then bound in that order once all are declared, so that members may name any type of
// the batch or of a library registered before. Types registered already are skipped.
class TypeRegistration {
public:
    explicit TypeRegistration(TypeRegistry& reg = TypeRegistry::Instance()) : reg_(reg) {}

    // A VANTOR_OBJECT / VANTOR_SYSTEM_TYPE / VANTOR_STATIC_LIBRARY class, or a VANTOR_ENUM_TYPE enum.
    template <class T>
    VANTOR_REGISTRATION TypeRegistration& Add() {
        if constexpr (std::is_enum_v<T>) EnumTraits<T>::RegistryDeclare(reg_);
        else if (TypeInfo* t = T::RegistryDeclare(reg_)) pending_.push_back({t, &T::RegistryBind});
        return *this;
    }
    template <class... T>
    VANTOR_REGISTRATION TypeRegistration& AddAll() {
        (Add<T>(), ...);
        return *this;
    }
    // A type whose class carries no registry hooks (Base void for none): declared under its slot.
    template <class T, class Base>
    VANTOR_REGISTRATION TypeRegistration& External(std::string_view name, void (*bind)(ClassBuilder<T>&)) {
        if (TypeInfo* t = reg_.DeclareRegistered<T, Base>(name)) {
            external_.push_back([t, bind] {
                ClassBuilder<T> b(*t);
                bind(b);
            });
        }
        return *this;
    }
    // A static library that no class stands behind (script-side proxies).
    VANTOR_REGISTRATION TypeRegistration& Library(std::string_view name,
                                                  std::function<void(ClassBuilder<void>&)> bind) {
        if (reg_.Find(name)) return *this;
        libraries_.push_back({&reg_.DeclareStatic(name), std::move(bind)});
        return *this;
    }
    // Binds the members of everything added.
    VANTOR_REGISTRATION void Bind() {
        auto pending = std::move(pending_);
        for (auto& [t, bind] : pending) bind(*t);
        auto external = std::move(external_);
        for (auto& bind : external) bind();
        auto libraries = std::move(libraries_);
        for (auto& [t, bind] : libraries) {
            ClassBuilder<void> b(*t);
            bind(b);
        }
    }

private:
    TypeRegistry& reg_;
    std::vector<std::pair<TypeInfo*, void (*)(TypeInfo&)>> pending_;
    std::vector<std::function<void()>> external_;
    std::vector<std::pair<TypeInfo*, std::function<void(ClassBuilder<void>&)>>> libraries_;
};

// Registers the given types as one batch (declared in order, then bound).
template <class... T>
VANTOR_REGISTRATION void RegisterTypes() {
    TypeRegistration r;
    r.AddAll<T...>();
    r.Bind();
}

template <class T>
VANTOR_REGISTRATION TypeInfo& TypeRegistry::DeclareType(std::string_view name, const TypeInfo* base) {
    TypeKind kind = std::is_base_of_v<Object, T>
                        ? TypeKind::Class
                        : (std::is_trivially_copyable_v<T> ? TypeKind::Value : TypeKind::System);
    TypeInfo& t = Add(name, kind, base);
    if constexpr (std::is_base_of_v<Object, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        t.factory = [] { return std::unique_ptr<Object>(new T()); };
    }
    if constexpr (!std::is_base_of_v<Object, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        t.systemFactory = [&t] { return SystemObject{std::static_pointer_cast<void>(std::make_shared<T>()), &t}; };
    }
    t.isAbstract = std::is_abstract_v<T>;
    return t;
}

template <class E>
VANTOR_REGISTRATION const TypeInfo& TypeRegistry::DefineEnum(std::string_view name,
                                                             std::initializer_list<std::pair<const char*, E>> values) {
    TypeInfo& t = Add(name, TypeKind::Enum, nullptr);
    ClassBuilderBase b(t);
    t.constants.reserve(values.size());
    for (auto& [n, v] : values) b.AddConstant(n, Variant(EnumValue{&t, static_cast<int64_t>(v)}));
    return t;
}

}  // namespace vantor::engine

// Defines the registry hooks of a class declared with VANTOR_OBJECT (or VANTOR_SYSTEM_TYPE);
// Type::Bind(ClassBuilder<Type>&) registers its members. Base is void for a root type.
// StaticType() reads what the library's registration made; before it, it throws.
#define VANTOR_DEFINE_TYPE_WITH_BASE(Type, Name, Base)                                                            \
    const ::vantor::engine::TypeInfo& Type::StaticType() { return ::vantor::engine::RegisteredType<Type>(Name); } \
    ::vantor::engine::TypeInfo* Type::RegistryDeclare(::vantor::engine::TypeRegistry& reg) {                      \
        return reg.DeclareRegistered<Type, Base>(Name);                                                           \
    }                                                                                                             \
    void Type::RegistryBind(::vantor::engine::TypeInfo& t) {                                                      \
        ::vantor::engine::ClassBuilder<Type> b(t);                                                                \
        Type::Bind(b);                                                                                            \
    }
#define VANTOR_DEFINE_TYPE(Type, Name) VANTOR_DEFINE_TYPE_WITH_BASE(Type, Name, Type::Super)

// Base is void, or the registered system type Type derives from.
#define VANTOR_DEFINE_SYSTEM_TYPE(Type, Name, Base) VANTOR_DEFINE_TYPE_WITH_BASE(Type, Name, Base)

#define VANTOR_DEFINE_STATIC_LIBRARY(Type, Name)                                                                  \
    const ::vantor::engine::TypeInfo& Type::StaticType() { return ::vantor::engine::RegisteredType<Type>(Name); } \
    ::vantor::engine::TypeInfo* Type::RegistryDeclare(::vantor::engine::TypeRegistry& reg) {                      \
        return reg.DeclareLibrary<Type>(Name);                                                                    \
    }                                                                                                             \
    void Type::RegistryBind(::vantor::engine::TypeInfo& t) {                                                      \
        ::vantor::engine::ClassBuilder<void> b(t);                                                                \
        Type::Bind(b);                                                                                            \
    }

// Registers an enum: VANTOR_ENUM_TYPE(ns::E, "E", {{"A", ns::E::A}, ...}) at global scope; its
// library's registration adds it (TypeRegistration::Add<ns::E>()).
#define VANTOR_ENUM_TYPE(E, Name, ...)                                                                         \
    template <>                                                                                                \
    struct vantor::engine::EnumTraits<E> {                                                                     \
        static const ::vantor::engine::TypeInfo* Type() { return &::vantor::engine::RegisteredType<E>(Name); } \
        VANTOR_REGISTRATION static void RegistryDeclare(::vantor::engine::TypeRegistry& reg) {                 \
            if (::vantor::engine::TypeSlot<E>::info) return;                                                   \
            ::vantor::engine::TypeSlot<E>::info = &reg.DefineEnum<E>(Name, __VA_ARGS__);                       \
        }                                                                                                      \
    };
