#pragma once
#include <utility>

#include "engine/core/Variant.h"

namespace vantor::CoreFoundation {

// A key-value annotation attached to a declaration (the registry's attribute lists hold these).
class Pair {
public:
    Pair(engine::Variant key, engine::Variant value) : Key(std::move(key)), Value(std::move(value)) {}
    engine::Variant Key;
    engine::Variant Value;
};

}  // namespace vantor::CoreFoundation
