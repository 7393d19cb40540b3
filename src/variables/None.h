#pragma once
#include "engine/core/TypeRegistry.h"

namespace vantor::variables {

// Stands for "no enumeration chosen" where a stored enumeration type is missing.
enum class None { None = 0 };

}  // namespace vantor::variables

VANTOR_ENUM_TYPE(vantor::variables::None, "None", {{"None", vantor::variables::None::None}})
