#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "variables/MutableValue.h"
#include "variables/NValue.h"

namespace vantor::CoreFoundation::binding {

// The run rule of getter and setter bindings: resolve on the first run while playing and on every
// run outside play mode; then call unless resolution failed, by call state (1: always, 2: only
// while playing, anything else: never). True when the binding is to be called.
template <class State, class Init>
bool BeginRun(bool& isInit, bool& error, State callState, bool playing, Init&& initialize) {
    if (!isInit || !playing) {
        isInit = true;
        error = false;
        initialize();
    }
    if (error) return false;
    const auto s = int32_t(callState);
    return s == 1 || (s == 2 && playing);
}

// Calls f(std::type_identity<T>{}) with the C++ type of one of the ten typed kinds (MutableType
// Int ... Color); false for any other kind.
template <class F>
bool WithKind(int32_t kind, F&& f) {
    switch (MutableType(kind)) {
        case MutableType::Int: f(std::type_identity<int32_t>{}); return true;
        case MutableType::Float: f(std::type_identity<float>{}); return true;
        case MutableType::Bool: f(std::type_identity<bool>{}); return true;
        case MutableType::String: f(std::type_identity<std::string>{}); return true;
        case MutableType::Vector2: f(std::type_identity<engine::Vector2>{}); return true;
        case MutableType::Vector3: f(std::type_identity<engine::Vector3>{}); return true;
        case MutableType::Vector4: f(std::type_identity<engine::Vector4>{}); return true;
        case MutableType::Quaternion: f(std::type_identity<engine::Quaternion>{}); return true;
        case MutableType::Rect: f(std::type_identity<engine::Rect>{}); return true;
        case MutableType::Color: f(std::type_identity<engine::Color>{}); return true;
        default: return false;
    }
}

// The operand's typed property of T's kind.
template <class T>
T Read(const NValue& v) {
    if constexpr (std::is_same_v<T, int32_t>) return v.IntValue();
    else if constexpr (std::is_same_v<T, float>) return v.FloatValue();
    else if constexpr (std::is_same_v<T, bool>) return v.BoolValue();
    else if constexpr (std::is_same_v<T, std::string>) return v.StringValue();
    else if constexpr (std::is_same_v<T, engine::Vector2>) return v.Vector2Value();
    else if constexpr (std::is_same_v<T, engine::Vector3>) return v.Vector3Value();
    else if constexpr (std::is_same_v<T, engine::Vector4>) return v.Vector4Value();
    else if constexpr (std::is_same_v<T, engine::Quaternion>) return v.QuaternionValue();
    else if constexpr (std::is_same_v<T, engine::Rect>) return v.RectValue();
    else return v.ColorValue();
}

template <class T>
void Write(NValue& v, T x) {
    if constexpr (std::is_same_v<T, int32_t>) v.set_IntValue(x);
    else if constexpr (std::is_same_v<T, float>) v.set_FloatValue(x);
    else if constexpr (std::is_same_v<T, bool>) v.set_BoolValue(x);
    else if constexpr (std::is_same_v<T, std::string>) v.set_StringValue(std::move(x));
    else if constexpr (std::is_same_v<T, engine::Vector2>) v.set_Vector2Value(x);
    else if constexpr (std::is_same_v<T, engine::Vector3>) v.set_Vector3Value(x);
    else if constexpr (std::is_same_v<T, engine::Vector4>) v.set_Vector4Value(x);
    else if constexpr (std::is_same_v<T, engine::Quaternion>) v.set_QuaternionValue(x);
    else if constexpr (std::is_same_v<T, engine::Rect>) v.set_RectValue(x);
    else v.set_ColorValue(x);
}

}  // namespace vantor::CoreFoundation::binding
