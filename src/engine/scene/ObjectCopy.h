#pragma once
#include <unordered_map>

#include "engine/core/Variant.h"

namespace vantor::engine {

class Component;

// Copies serialized fields between objects through the type registry, remapping object handles.
struct ObjectCopy {
    using Map = std::unordered_map<const Object*, Object*>;
    // Object handles (also inside lists) found in `map` become their mapped object; others stay.
    static Variant Remap(const Variant& v, const Map& map);
    // Every serialized, readable and writable field of the source's type.
    static void CopyFields(const Object& from, Object& to, const Map& map);
};

}  // namespace vantor::engine
