/*
 * Reads a property or calls a method of a target object, both found by name, and writes the result
 * into returnValue. NGetterData::Invoke hands Initialize to binding::BeginRun as a callback and
 * goes on to InvokeDelegate when that returns true. Initialize checks the member's type against
 * returnValue, and InitDelegate then stores a typed or a general call in invokeFunc.
 * InvokeDelegate works from invokeFunc, returnValue and paramValue alone, so a changed
 * propertyName or methodName has no effect until Initialize runs again.
 */
#include "variables/NGetter.h"

#include "engine/core/Object.h"
#include "engine/runtime/Application.h"
#include "framework/log/Log.h"
#include "variables/BindingKinds.h"

namespace vantor::CoreFoundation {

using engine::Variant;
using Form = NGetterData::InvokeFunc::Form;

namespace {

// Compared by C++ typeid, so a parameter without a shape, or whose shape has no C++ type, counts
// as not matching.
bool IsParamArray(const engine::ParamInfo& p) {
    return p.shape && p.shape->cpp && *p.shape->cpp == typeid(MutableValueArray);
}

}  // namespace

// A null result is no error here: InitDelegate then falls back to the general form.
template <class T>
const engine::TypedFn<T()>* NGetterData::CreateFunc(const BoundMember& m) {
    if (m.property) return m.property->typedGet.As<T()>();
    return m.method ? m.method->typed.As<T()>() : nullptr;
}

// A property takes no argument, so only the method pointer matters.
template <class T>
const engine::TypedFn<T(MutableValueArray)>* NGetterData::CreateFuncMutable(const BoundMember& m) {
    return m.method ? m.method->typed.As<T(MutableValueArray)>() : nullptr;
}

void NGetterData::Invoke() {
    if (binding::BeginRun(isInit, error, callState, engine::Application::isPlaying(), [this] { Initialize(); }))
        InvokeDelegate();
}

// propertyName wins; methodName counts only when it is empty. invokeFunc is cleared first, so a
// check that fails leaves it at Form::None and InvokeDelegate does nothing, instead of calling an
// earlier binding.
void NGetterData::Initialize() {
    invokeFunc = {};
    engine::Object* target = targetUObject.get();
    if (!target) {
        error = true;
        return;
    }
    const engine::TypeInfo& type = target->GetType();
    const ValueTypeInfo expected = returnValue ? returnValue->ValueType() : ValueTypeInfo{};
    if (!propertyName.empty()) {
        const engine::PropertyInfo* p = type.FindPublicProperty(propertyName);
        if (!p) {
            error = true;
            Log::ErrorFormat("Can't find property:{0}", propertyName);
            return;
        }
        if (!p->get) {
            Log::ErrorFormat("Property must include read access:{0}", propertyName);
            return;
        }
        if (!expected) {
            error = true;
            Log::Error("Return type can't be Void");
            return;
        }
        // The types must be equal, as no conversion is tried: an int32_t property can't feed a
        // float operand.
        if (ValueTypeInfo::FromShape(p->shape) != expected) {
            error = true;
            Log::ErrorFormat("Property type not match:{0}", propertyName);
            return;
        }
        InitDelegate(expected, BoundMember{p, nullptr});
        // Has to follow InitDelegate, which replaces invokeFunc as a whole and would drop a target
        // stored before it.
        invokeFunc.target = target;
        return;
    }
    if (!methodName.empty()) {
        if (!expected) {
            error = true;
            Log::Error("Return type can't be Void");
            return;
        }
        // Of several overloads, the first registered is taken (with hasParam, the first taking the
        // parameter array).
        const engine::MethodOverload* found = nullptr;
        // With hasParam, f() and f(int) are passed over and f(MutableValueArray) is taken. The
        // result type is checked only after the choice, so a later overload with a fitting result
        // isn't tried.
        for (const engine::MethodOverload* o : type.PublicOverloads(methodName)) {
            if (hasParam && !(o->params.size() == 1 && IsParamArray(o->params[0]))) continue;
            found = o;
            break;
        }
        if (!found) {
            error = true;
            Log::ErrorFormat("Can't find method:{0}", methodName);
            return;
        }
        if (ValueTypeInfo::FromShape(found->resultShape) != expected) {
            error = true;
            Log::ErrorFormat("Return type can't match!Last:{0}", expected.FullName());
            return;
        }
        InitDelegate(expected, BoundMember{nullptr, found});
        invokeFunc.target = target;
        return;
    }
    error = true;
}

void NGetterData::InitDelegate(const ValueTypeInfo& resultType, const BoundMember& member) {
    const size_t params = member.ParamCount();
    // Without hasParam the overload was chosen by name alone, so its parameters are checked here:
    // two of them, or one that isn't the array, end in error. ParamCount is 0 for a property, so
    // member.method is read only when it is set.
    if (params > 1 || (params == 1 && !IsParamArray(member.method->params[0]))) {
        error = true;
        invokeFunc = {};
        return;
    }
    const bool withParams = params == 1;
    // Built in a local, so the early return below leaves invokeFunc as Initialize cleared it.
    InvokeFunc f;
    f.member = member;
    f.kind = MutableValue::GetType(resultType);
    if (f.kind < 0) return;  // a result no operand kind holds: nothing to call
    const engine::TypedCall* typed = member.property ? &member.property->typedGet : &member.method->typed;
    // WithKind turns the runtime kind into a compile-time T. The pointer loses its type when
    // stored, so kind and form must record what it was.
    bool typedKind = binding::WithKind(f.kind, [&]<class T>(std::type_identity<T>) {
        f.fn = withParams ? static_cast<const void*>(CreateFuncMutable<T>(member))
                          : static_cast<const void*>(CreateFunc<T>(member));
    });
    if (typedKind && f.fn) {
        f.form = withParams ? Form::TypedWithParams : Form::Typed;
        // Shares ownership of the registry's function, so the raw pointer in fn doesn't outlive
        // it.
        f.keep = typed->fn;
    } else {
        // Enumerations, engine objects, and members registered without a typed form.
        f.form = Form::General;
        f.fn = nullptr;
    }
    invokeFunc = std::move(f);
}

// The casts hold only for the T and signature that InitDelegate stored, which is why the caller
// derives T from invokeFunc.kind.
template <class T>
void NGetterData::CallTyped(void* self) {
    if (invokeFunc.form == Form::TypedWithParams)
        binding::Write<T>(*returnValue, (*static_cast<const engine::TypedFn<T(MutableValueArray)>*>(invokeFunc.fn))(
                                            self, paramValue));
    else binding::Write<T>(*returnValue, (*static_cast<const engine::TypedFn<T()>*>(invokeFunc.fn))(self));
}

void NGetterData::InvokeDelegate() {
    if (invokeFunc.form == Form::None || !returnValue) return;
    engine::Object* target = invokeFunc.target.get();
    if (!target) return;  // the object went away after the binding was made
    void* self = target;
    if (invokeFunc.form != Form::General) {
        binding::WithKind(invokeFunc.kind, [&]<class T>(std::type_identity<T>) { CallTyped<T>(self); });
        return;
    }
    Variant result;
    if (invokeFunc.member.property) {
        result = invokeFunc.member.property->get(self);
    } else {
        // One slot is enough because InitDelegate admits at most one parameter; with none, n stays
        // 0 and the span is empty. If the call yields nothing, result keeps its default.
        std::vector<Variant> results;
        Variant args[1];
        size_t n = 0;
        if (invokeFunc.member.ParamCount() == 1) args[n++] = engine::VariantTraits<MutableValueArray>::To(paramValue);
        invokeFunc.member.method->invoke(self, std::span<const Variant>(args, n), results);
        if (!results.empty()) result = std::move(results[0]);
    }
    // Enumerations and objects have no typed write and use their own setters, with a non-object
    // result stored as an empty reference. Other kinds get here when the member has no typed form,
    // and are converted from the Variant to T.
    switch (MutableType(invokeFunc.kind)) {
        case MutableType::Enum: returnValue->set_EnumValue(result); break;
        case MutableType::Object:
            returnValue->set_ObjectValue(result.kind() == engine::VariantKind::Object ? result.AsObjectRef()
                                                                                      : engine::ObjectRef());
            break;
        default:
            binding::WithKind(invokeFunc.kind, [&]<class T>(std::type_identity<T>) {
                binding::Write<T>(*returnValue, engine::VariantTraits<T>::From(result));
            });
            break;
    }
}

void NGetter::Invoke() {
    if (!enable) return;
    const size_t n = list.size();
    // The count is taken once, so entries appended during the run wait for the next one. The
    // second test covers removal: if the first of three entries removes another, the loop ends at
    // i = 2.
    for (size_t i = 0; i < n && i < list.size(); ++i)
        if (list[i]) list[i]->Invoke();
}

void NGetterData::Bind(engine::ClassBuilder<NGetterData>& b) {
    // invokeFunc is left out because it holds pointers valid only in this process; Initialize
    // rebuilds it from these fields.
    b.Field("callState", &NGetterData::callState)
        .Field("targetUObject", &NGetterData::targetUObject)
        .Field("returnValue", &NGetterData::returnValue)
        .Field("propertyName", &NGetterData::propertyName)
        .Field("methodName", &NGetterData::methodName)
        .Field("hasParam", &NGetterData::hasParam)
        .Field("paramValue", &NGetterData::paramValue)
        .Method("Invoke", &NGetterData::Invoke);
}
VANTOR_DEFINE_SYSTEM_TYPE(NGetterData, "CoreFoundation::NGetterData", void)

void NGetter::Bind(engine::ClassBuilder<NGetter>& b) {
    b.Field("list", &NGetter::list)
        .Field("enable", &NGetter::enable)
        .Property("Enable", &NGetter::Enable, &NGetter::set_Enable)
        .Method("Invoke", &NGetter::Invoke);
}
VANTOR_DEFINE_SYSTEM_TYPE(NGetter, "CoreFoundation::NGetter", void)

}  // namespace vantor::CoreFoundation
