#pragma once
#include <cstdint>

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

// The enumeration of "no enumeration chosen": what an enumeration value falls back to when its
// authored type is unknown.
enum class None : int32_t { None = 0 };

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::None, "CoreFoundation::None", {{"None", vantor::CoreFoundation::None::None}})
