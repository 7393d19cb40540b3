#pragma once
#include "engine/core/Variant.h"

namespace vantor::CoreFoundation {

// Every value holder has an untyped face (IValue<>, a dynamically typed value) and a typed one
// (IValue<T>).
template <class T = void>
class IValue;

template <>
class IValue<void> {
public:
    virtual ~IValue() = default;
    virtual engine::Variant GetValue() const = 0;
    virtual void SetValue(const engine::Variant& value) = 0;
};

template <class T>
class IValue {
public:
    virtual ~IValue() = default;
    virtual T Value() const = 0;
    virtual void set_Value(T value) = 0;
};

// A value that varies over a normalised time (0 to 1 over a clip).
template <class T>
class IScalableValue {
public:
    virtual ~IScalableValue() = default;
    virtual T GetValue(float time) const = 0;
};

}  // namespace vantor::CoreFoundation
