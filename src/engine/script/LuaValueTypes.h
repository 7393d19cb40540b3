#pragma once
#include "engine/core/TypeInfo.h"

namespace vantor::engine {

// The script face of the engine's value types (Vector2/3/4, Quaternion, Color, Rect): each a
// registered Value type whose fields, methods and operators the generic glue exposes. Scripts
// hold them as userdata with the value stored inline.
class LuaValueTypes {
public:
    // The registered type; throws when RegisterAll has not run.
    static const TypeInfo& Get(VariantKind kind);
    // Registers all of them (idempotent); part of the engine's type registration.
    static void RegisterAll();
};

}  // namespace vantor::engine
