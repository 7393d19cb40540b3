#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "framework/values/Delegate.h"
#include "variables/NGetter.h"
#include "variables/NValue.h"

namespace vantor::CoreFoundation {

// A callable of any parameter list handed to the general listener overloads: the delegate (its
// identity), its parameter types and a display name.
class NListener {
public:
    NListener() = default;
    template <class... A>
    NListener(Delegate<void(A...)> d, std::string functionName = {})  // NOLINT: implicit like the delegate
        : name(std::move(functionName)), params{ValueTypeInfo::Of<std::decay_t<A>>()...} {
        auto held = std::make_shared<const Delegate<void(A...)>>(std::move(d));
        call_ = [held](std::span<const engine::Variant> args) {
            CallWith<A...>(*held, args, std::index_sequence_for<A...>{});
        };
        identity_ = held;
        sig_ = &typeid(void(A...));
        equals_ = [](const void* a, const void* b) {
            return *static_cast<const Delegate<void(A...)>*>(a) == *static_cast<const Delegate<void(A...)>*>(b);
        };
    }

    explicit operator bool() const { return bool(call_); }
    void operator()(std::span<const engine::Variant> args) const { call_(args); }
    bool operator==(const NListener& o) const {
        if (!identity_ || !o.identity_) return !identity_ && !o.identity_;
        return *sig_ == *o.sig_ && equals_(identity_.get(), o.identity_.get());
    }

    std::string name;
    std::vector<ValueTypeInfo> params;

private:
    template <class... A, size_t... I>
    static void CallWith(const Delegate<void(A...)>& d, std::span<const engine::Variant> args,
                         std::index_sequence<I...>) {
        d((I < args.size() ? engine::VariantTraits<std::decay_t<A>>::From(args[I]) : std::decay_t<A>{})...);
    }
    std::function<void(std::span<const engine::Variant>)> call_;
    std::shared_ptr<const void> identity_;
    const std::type_info* sig_ = nullptr;
    bool (*equals_)(const void*, const void*) = nullptr;
};

// Writes an operand into a public property of a scene object, or calls a public method with it
// (or without argument), found by name on the first run while playing; or, as a listener added in
// code, calls a callable with the entry's value.
class NSetterData {
    VANTOR_SYSTEM_TYPE(NSetterData)
public:
    enum class EventCallState : int32_t { Off = 0, EditorAndRuntime = 1, RuntimeOnly = 2 };

    NSetterData() = default;
    // Listener entries. Each entry's value is a literal of the callable's kind.
    explicit NSetterData(Delegate<void(int32_t)> listener);
    explicit NSetterData(Delegate<void(float)> listener);
    explicit NSetterData(Delegate<void(bool)> listener);
    explicit NSetterData(Delegate<void(std::string)> listener);
    explicit NSetterData(Delegate<void(engine::Vector2)> listener);
    explicit NSetterData(Delegate<void(engine::Vector3)> listener);
    explicit NSetterData(Delegate<void(engine::Vector4)> listener);
    explicit NSetterData(Delegate<void(engine::Quaternion)> listener);
    explicit NSetterData(Delegate<void(engine::Rect)> listener);
    explicit NSetterData(Delegate<void(engine::Color)> listener);
    // A general callable: ArgumentError "Maximum 1 parameter!" for more than one parameter, and
    // "Not support type:{0}" for a parameter no operand kind holds.
    explicit NSetterData(const NListener& listener);
    NSetterData(const NSetterData&) = delete;
    NSetterData& operator=(const NSetterData&) = delete;

    bool Dynamic() const { return dynamic; }
    void set_Dynamic(bool on) { dynamic = on; }
    const NListener& DynamicListener() const { return dynamicListener; }
    void set_DynamicListener(NListener l) { dynamicListener = std::move(l); }

    void Invoke();
    void Initialize();
    void InitDelegate(const ValueTypeInfo& type, const BoundMember& member);
    void InvokeDelegate();
    // A callable of one argument of kind T bound to the resolved target.
    template <class T>
    Delegate<void(T)> CreateAction(const BoundMember& member);

    // Listener entries.
    bool dynamic = false;
    NListener dynamicListener;
    // Persisted.
    EventCallState callState = EventCallState::EditorAndRuntime;
    engine::ObjectRef targetUObject;
    std::string propertyName;
    std::string methodName;
    std::string paramType;
    std::shared_ptr<NValue> value = std::make_shared<NValue>();
    // Resolution state.
    bool isInit = false;
    bool error = false;
    ValueTypeInfo methodParamType;
    std::function<void(const engine::Variant&)> invokeAction;
    Delegate<void()> voidAction;
    Delegate<void(int32_t)> intAction;
    Delegate<void(float)> floatAction;
    Delegate<void(bool)> boolAction;
    Delegate<void(std::string)> stringAction;
    Delegate<void(engine::Vector2)> vector2Action;
    Delegate<void(engine::Vector3)> vector3Action;
    Delegate<void(engine::Vector4)> vector4Action;
    Delegate<void(engine::Quaternion)> quaternionAction;
    Delegate<void(engine::Rect)> rectAction;
    Delegate<void(engine::Color)> colorAction;

private:
    template <class T>
    Delegate<void(T)>& ActionOf();
    template <class T>
    void MakeListener(Delegate<void(T)> listener);
    void ClearCallables();
    bool fromGeneralListener_ = false;
};

// A list of setter bindings and listeners, run in order.
class NSetter {
    VANTOR_SYSTEM_TYPE(NSetter)
public:
    NSetter() = default;
    void Invoke();

    void AddListener(Delegate<void(int32_t)> l);
    void AddListener(Delegate<void(float)> l);
    void AddListener(Delegate<void(bool)> l);
    void AddListener(Delegate<void(std::string)> l);
    void AddListener(Delegate<void(engine::Vector2)> l);
    void AddListener(Delegate<void(engine::Vector3)> l);
    void AddListener(Delegate<void(engine::Vector4)> l);
    void AddListener(Delegate<void(engine::Quaternion)> l);
    void AddListener(Delegate<void(engine::Rect)> l);
    void AddListener(Delegate<void(engine::Color)> l);
    void AddListener(const NListener& l);
    // Removes the first listener entry made from that callable.
    void RemoveListener(Delegate<void(int32_t)> l);
    void RemoveListener(Delegate<void(float)> l);
    void RemoveListener(Delegate<void(bool)> l);
    void RemoveListener(Delegate<void(std::string)> l);
    void RemoveListener(Delegate<void(engine::Vector2)> l);
    void RemoveListener(Delegate<void(engine::Vector3)> l);
    void RemoveListener(Delegate<void(engine::Vector4)> l);
    void RemoveListener(Delegate<void(engine::Quaternion)> l);
    void RemoveListener(Delegate<void(engine::Rect)> l);
    void RemoveListener(Delegate<void(engine::Color)> l);
    // Answers true whether or not an entry was found.
    bool RemoveListener(const NListener& l);

    // Persisted.
    std::vector<std::shared_ptr<NSetterData>> list;

private:
    void RemoveFirst(const NListener& l);
};

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::NSetterData::EventCallState, "CoreFoundation::NSetterData.EventCallState",
                 {{"Off", vantor::CoreFoundation::NSetterData::EventCallState::Off},
                  {"EditorAndRuntime", vantor::CoreFoundation::NSetterData::EventCallState::EditorAndRuntime},
                  {"RuntimeOnly", vantor::CoreFoundation::NSetterData::EventCallState::RuntimeOnly}})
