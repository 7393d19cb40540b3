#pragma once
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vantor::engine {

class Variant;

// Something callable across the reflection boundary: a script function (made by the Lua binding
// layer's callback factory) or a C++ function. Typed C++ callbacks wrap one of these.
class Callable {
public:
    virtual ~Callable() = default;
    virtual void Invoke(std::span<const Variant> args, std::vector<Variant>& results) = 0;
    // Two callbacks made from the same script function and self compare equal.
    virtual bool Equals(const Callable& other) const { return this == &other; }
    // The callback type a script made it as (a callback constructor's name); empty when untyped.
    // Script functions carry no parameter types, so this is how a script picks between overloads
    // that differ only in their callback's type.
    virtual std::string_view kind() const { return {}; }
};

using CallablePtr = std::shared_ptr<Callable>;

}  // namespace vantor::engine
