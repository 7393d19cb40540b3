#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "variables/MutableValue.h"
#include "variables/NValue.h"

namespace vantor::CoreFoundation {

// The parameter array a getter method may take.
using MutableValueArray = std::vector<std::shared_ptr<MutableValue>>;

// A member a binding found by name: a property's read or write function, or one method overload.
struct BoundMember {
    const engine::PropertyInfo* property = nullptr;
    const engine::MethodOverload* method = nullptr;
    size_t ParamCount() const { return method ? method->params.size() : 0; }
};

// Reads a public property (or calls a public method) of a scene object by name and stores the
// result into an operand. Resolved on the first run while playing, then one dispatch and one call.
class NGetterData {
    VANTOR_SYSTEM_TYPE(NGetterData)
public:
    enum class EventCallState : int32_t { Off = 0, EditorAndRuntime = 1, RuntimeOnly = 2 };

    NGetterData() = default;
    NGetterData(const NGetterData&) = delete;
    NGetterData& operator=(const NGetterData&) = delete;

    void Invoke();
    void Initialize();
    void InitDelegate(const ValueTypeInfo& resultType, const BoundMember& member);
    void InvokeDelegate();
    // The registry's typed read of the member, without argument or taking the parameter array;
    // null when the member was not bound with that exact type.
    template <class T>
    static const engine::TypedFn<T()>* CreateFunc(const BoundMember& member);
    template <class T>
    static const engine::TypedFn<T(MutableValueArray)>* CreateFuncMutable(const BoundMember& member);

    // Persisted.
    EventCallState callState = EventCallState::EditorAndRuntime;
    engine::ObjectRef targetUObject;
    std::shared_ptr<NValue> returnValue = std::make_shared<NValue>();
    std::string propertyName;
    std::string methodName;
    bool hasParam = false;
    MutableValueArray paramValue;
    // Resolution state.
    bool isInit = false;
    bool error = false;

    // The resolved callable: a typed function of the registry (by result kind), or the member's
    // untyped call for enumeration and engine-object results.
    struct InvokeFunc {
        enum class Form : uint8_t { None, Typed, TypedWithParams, General };
        Form form = Form::None;
        int32_t kind = -1;  // MutableType of the result
        const void* fn = nullptr;
        std::shared_ptr<const void> keep;
        BoundMember member;
        engine::ObjectRef target;  // the object the callable is bound to
    } invokeFunc;

private:
    template <class T>
    void CallTyped(void* self);
};

// A list of getter bindings, run in order.
class NGetter {
    VANTOR_SYSTEM_TYPE(NGetter)
public:
    NGetter() = default;
    bool Enable() const { return enable; }
    void set_Enable(bool on) { enable = on; }
    void Invoke();

    // Persisted.
    std::vector<std::shared_ptr<NGetterData>> list;
    bool enable = true;
};

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::NGetterData::EventCallState, "CoreFoundation::NGetterData.EventCallState",
                 {{"Off", vantor::CoreFoundation::NGetterData::EventCallState::Off},
                  {"EditorAndRuntime", vantor::CoreFoundation::NGetterData::EventCallState::EditorAndRuntime},
                  {"RuntimeOnly", vantor::CoreFoundation::NGetterData::EventCallState::RuntimeOnly}})
