/*
 * Passes a stored value to a property, a method or a listener. Entries described by names are
 * resolved in Initialize and InitDelegate, while entries constructed from a listener are marked
 * dynamic and skip that step. Typed callables sit in one delegate slot per kind, selected by
 * ActionOf; invokeAction serves the remaining types and voidAction calls without an argument.
 * InvokeDelegate chooses the slot from methodParamType, so that field and the filled slot must
 * agree. NSetter runs its entries in order and finds dynamic ones again by comparing listeners.
 */
#include "variables/NSetter.h"

#include "engine/core/Object.h"
#include "engine/runtime/Application.h"
#include "framework/log/Log.h"
#include "variables/BindingKinds.h"

namespace vantor::CoreFoundation {

using engine::Variant;

// The last branch is for Color. Another T without its own branch fails to compile there, since the
// reference types differ, so a new kind needs a slot and a branch.
template <class T>
Delegate<void(T)>& NSetterData::ActionOf() {
    if constexpr (std::is_same_v<T, int32_t>) return intAction;
    else if constexpr (std::is_same_v<T, float>) return floatAction;
    else if constexpr (std::is_same_v<T, bool>) return boolAction;
    else if constexpr (std::is_same_v<T, std::string>) return stringAction;
    else if constexpr (std::is_same_v<T, engine::Vector2>) return vector2Action;
    else if constexpr (std::is_same_v<T, engine::Vector3>) return vector3Action;
    else if constexpr (std::is_same_v<T, engine::Vector4>) return vector4Action;
    else if constexpr (std::is_same_v<T, engine::Quaternion>) return quaternionAction;
    else if constexpr (std::is_same_v<T, engine::Rect>) return rectAction;
    else return colorAction;
}

template <class T>
void NSetterData::MakeListener(Delegate<void(T)> listener) {
    dynamic = true;
    methodParamType = ValueTypeInfo::Of<T>();
    // The entry's value is of the callable's kind, so calling it reads without kind mismatches.
    value =
        std::make_shared<NValue>(std::make_shared<MutableValue>(MutableType(MutableValue::GetType(methodParamType))));
    // Initialize parses paramType but returns early for dynamic entries, so the name isn't needed
    // to run them.
    if (engine::Application::isEditor()) paramType = methodParamType.FullName();
    // Must come before the move below: the listener is copied here for later comparison, and the
    // slot then takes the original.
    dynamicListener = NListener(listener);
    ActionOf<T>() = std::move(listener);
}

// Each overload fixes T, and with it the slot that is filled and the kind of the entry's value.
NSetterData::NSetterData(Delegate<void(int32_t)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(float)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(bool)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(std::string)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(engine::Vector2)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(engine::Vector3)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(engine::Vector4)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(engine::Quaternion)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(engine::Rect)> l) { MakeListener(std::move(l)); }
NSetterData::NSetterData(Delegate<void(engine::Color)> l) { MakeListener(std::move(l)); }

NSetterData::NSetterData(const NListener& listener) {
    if (listener.params.size() > 1) throw ArgumentError("Maximum 1 parameter!");
    // Without a parameter methodParamType stays empty and value is left as it was.
    int32_t kind = -1;
    if (listener.params.size() == 1) {
        kind = MutableValue::GetType(listener.params[0]);
        if (kind < 0) throw ArgumentError("Not support type:" + listener.params[0].FullName());
        methodParamType = listener.params[0];
        if (engine::Application::isEditor()) paramType = methodParamType.FullName();
        value = std::make_shared<NValue>(std::make_shared<MutableValue>(MutableType(kind)));
    }
    dynamic = true;
    // No typed slot is filled on this path, so the flag sends InvokeDelegate straight to
    // dynamicListener.
    fromGeneralListener_ = true;
    dynamicListener = listener;
    methodName = listener.name;
}

// With methodParamType empty and voidAction null, InvokeDelegate has nothing to call, so a
// resolution that fails after this can't run an earlier callable.
void NSetterData::ClearCallables() {
    methodParamType = {};
    invokeAction = nullptr;
    voidAction = nullptr;
    intAction = nullptr;
    floatAction = nullptr;
    boolAction = nullptr;
    stringAction = nullptr;
    vector2Action = nullptr;
    vector3Action = nullptr;
    vector4Action = nullptr;
    quaternionAction = nullptr;
    rectAction = nullptr;
    colorAction = nullptr;
}

void NSetterData::Invoke() {
    if (binding::BeginRun(isInit, error, callState, engine::Application::isPlaying(), [this] { Initialize(); }))
        InvokeDelegate();
}

void NSetterData::Initialize() {
    // The callable was set by the constructor, and clearing the slots would wipe it.
    if (dynamic) return;
    ClearCallables();
    engine::Object* target = targetUObject.get();
    if (!target) {
        error = true;
        return;
    }
    const engine::TypeInfo& type = target->GetType();
    if (!propertyName.empty()) {
        const engine::PropertyInfo* p = type.FindPublicProperty(propertyName);
        if (!p) {
            error = true;
            Log::ErrorFormat("Can't find property:{0}", propertyName);
            return;
        }
        std::optional<ValueTypeInfo> named = ValueTypeInfo::Parse(paramType);
        if (!named) {
            error = true;
            Log::ErrorFormat("Param type not exsits:{0}", paramType);
            return;
        }
        if (ValueTypeInfo::FromShape(p->shape) != *named) {
            error = true;
            Log::ErrorFormat("Property type not match:{0}", propertyName);
            return;
        }
        if (!p->set) {
            Log::ErrorFormat("Property must include write access:{0}", propertyName);
            return;
        }
        InitDelegate(*named, BoundMember{p, nullptr});
        return;
    }
    if (!methodName.empty()) {
        std::optional<ValueTypeInfo> named = ValueTypeInfo::Parse(paramType);
        if (!named) {
            error = true;
            Log::ErrorFormat("Param type not exsits:{0}", paramType);
            return;
        }
        // A name that parses to an empty type stands for a call without an argument, so want is 0;
        // one that parses to float gives 1.
        const size_t want = *named ? 1 : 0;
        const engine::MethodOverload* found = nullptr;
        for (const engine::MethodOverload* o : type.PublicOverloads(methodName)) {
            if (o->params.size() != want) continue;
            // Out parameters are skipped because the entry only passes a value in. Types must be
            // equal: for float, f(int) is passed over and f(float) taken, in whichever order they
            // are registered. The result type plays no part in the choice.
            if (want == 1 && (o->params[0].isOut || ValueTypeInfo::FromShape(o->params[0].shape) != *named)) continue;
            found = o;
            break;
        }
        if (!found) {
            error = true;
            Log::ErrorFormat("Method not exsits:{0}", methodName);
            return;
        }
        InitDelegate(*named, BoundMember{nullptr, found});
        return;
    }
    error = true;
}

// The delegate holds the target as a reference and looks it up on each call, so a destroyed object
// turns the call into a no-op. The copy of m still points to registry entries, which must outlive
// the delegate.
template <class T>
Delegate<void(T)> NSetterData::CreateAction(const BoundMember& m) {
    engine::ObjectRef target = targetUObject;
    const engine::TypedCall& typed = m.property ? m.property->typedSet : m.method->typed;
    if (const engine::TypedFn<void(T)>* fn = typed.As<void(T)>()) {
        // fn is a raw pointer; capturing its owner keeps the function alive as long as the
        // delegate.
        std::shared_ptr<const void> keep = typed.fn;
        return Delegate<void(T)>([fn, keep, target](T v) {
            if (engine::Object* o = target.get()) (*fn)(o, v);
        });
    }
    // Registered without a typed form (or with a result): the member's untyped call.
    return Delegate<void(T)>([m, target](T v) {
        engine::Object* o = target.get();
        if (!o) return;
        if (m.property) {
            m.property->set(o, engine::VariantTraits<T>::To(v));
        } else {
            // arg is a named local because the span only refers to it. Whatever the method returns
            // is dropped with results.
            Variant arg = engine::VariantTraits<T>::To(v);
            std::vector<Variant> results;
            m.method->invoke(o, std::span<const Variant>(&arg, 1), results);
        }
    });
}

void NSetterData::InitDelegate(const ValueTypeInfo& type, const BoundMember& m) {
    methodParamType = type;
    engine::ObjectRef target = targetUObject;
    if (!type) {
        // A method with a result doesn't match void() and takes the untyped call in the other
        // branch, where the result is dropped.
        if (const engine::TypedFn<void()>* fn = m.method ? m.method->typed.As<void()>() : nullptr) {
            std::shared_ptr<const void> keep = m.method->typed.fn;
            voidAction = Delegate<void()>([fn, keep, target] {
                if (engine::Object* o = target.get()) (*fn)(o);
            });
        } else if (m.method) {
            voidAction = Delegate<void()>([m, target] {
                engine::Object* o = target.get();
                if (!o) return;
                std::vector<Variant> results;
                m.method->invoke(o, {}, results);
            });
        }
        return;
    }
    // A type outside the typed kinds makes WithKind return false, and the setup goes on to
    // invokeAction, which hands the Variant over unconverted.
    if (binding::WithKind(MutableValue::GetType(type),
                          [&]<class T>(std::type_identity<T>) { ActionOf<T>() = CreateAction<T>(m); }))
        return;
    invokeAction = [m, target](const Variant& v) {
        engine::Object* o = target.get();
        if (!o) return;
        if (m.property) {
            m.property->set(o, v);
        } else {
            std::vector<Variant> results;
            m.method->invoke(o, std::span<const Variant>(&v, 1), results);
        }
    };
}

void NSetterData::InvokeDelegate() {
    if (fromGeneralListener_) {
        if (!dynamicListener) return;
        if (dynamicListener.params.empty() || !value) {
            dynamicListener({});
        } else {
            Variant v = value->Value();
            dynamicListener(std::span<const Variant>(&v, 1));
        }
        return;
    }
    // An empty type means either a call without an argument or a failed resolution; voidAction
    // tells the two apart.
    if (!methodParamType) {
        if (voidAction) voidAction();
        return;
    }
    if (!value) return;
    // WithKind reports whether the kind is a typed one, not whether a call was made, so an empty
    // slot also ends here without reaching invokeAction.
    if (binding::WithKind(MutableValue::GetType(methodParamType), [&]<class T>(std::type_identity<T>) {
            if (auto& action = ActionOf<T>()) action(binding::Read<T>(*value));
        }))
        return;
    if (invokeAction) invokeAction(value->Value());
}

// ---- the list ----

void NSetter::Invoke() {
    // A callable may change the list while it runs. Additions wait for the next run because n is
    // fixed, and the test against the current size keeps the index in range after removals.
    const size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i)
        if (list[i]) list[i]->Invoke();
}

// Defines the add and remove pair for one parameter type. Removal wraps the delegate in an
// NListener because MakeListener stored it that way, and the two are compared with ==.
#define VANTOR_NSETTER_LISTENER(T)                                                                                  \
    void NSetter::AddListener(Delegate<void(T)> l) { list.push_back(std::make_shared<NSetterData>(std::move(l))); } \
    void NSetter::RemoveListener(Delegate<void(T)> l) { RemoveFirst(NListener(std::move(l))); }
VANTOR_NSETTER_LISTENER(int32_t)
VANTOR_NSETTER_LISTENER(float)
VANTOR_NSETTER_LISTENER(bool)
VANTOR_NSETTER_LISTENER(std::string)
VANTOR_NSETTER_LISTENER(engine::Vector2)
VANTOR_NSETTER_LISTENER(engine::Vector3)
VANTOR_NSETTER_LISTENER(engine::Vector4)
VANTOR_NSETTER_LISTENER(engine::Quaternion)
VANTOR_NSETTER_LISTENER(engine::Rect)
VANTOR_NSETTER_LISTENER(engine::Color)
#undef VANTOR_NSETTER_LISTENER

void NSetter::AddListener(const NListener& l) { list.push_back(std::make_shared<NSetterData>(l)); }

bool NSetter::RemoveListener(const NListener& l) {
    RemoveFirst(l);
    return true;
}

// Removes one entry per call, so a listener added twice is still there once afterwards. The
// dynamic test leaves entries resolved by name alone. Returning right after erase matters, as the
// iterator is invalid from then on.
void NSetter::RemoveFirst(const NListener& l) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && (*it)->dynamic && (*it)->dynamicListener == l) {
            list.erase(it);
            return;
        }
}

void NSetterData::Bind(engine::ClassBuilder<NSetterData>& b) {
    // The delegates are left out: Initialize rebuilds them from the names. Dynamic is registered
    // with a getter only.
    b.Field("callState", &NSetterData::callState)
        .Field("targetUObject", &NSetterData::targetUObject)
        .Field("propertyName", &NSetterData::propertyName)
        .Field("methodName", &NSetterData::methodName)
        .Field("paramType", &NSetterData::paramType)
        .Field("value", &NSetterData::value)
        .Property("Dynamic", &NSetterData::Dynamic)
        .Method("Invoke", &NSetterData::Invoke);
}
VANTOR_DEFINE_SYSTEM_TYPE(NSetterData, "CoreFoundation::NSetterData", void)

void NSetter::Bind(engine::ClassBuilder<NSetter>& b) {
    b.Field("list", &NSetter::list).Method("Invoke", &NSetter::Invoke);
}
VANTOR_DEFINE_SYSTEM_TYPE(NSetter, "CoreFoundation::NSetter", void)

}  // namespace vantor::CoreFoundation
