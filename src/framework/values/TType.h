#pragma once
#include <utility>

namespace vantor::CoreFoundation {

// A mutable box, shared by reference (hold it in a shared_ptr to share it).
template <class T>
class TType {
public:
    TType() = default;
    explicit TType(T v) : Value(std::move(v)) {}
    T Value{};
};

}  // namespace vantor::CoreFoundation
