#pragma once
#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Editor marker without data: the class is edited as a list of object mappers.
class MultiMapAttribute : public engine::Attribute {};

}  // namespace vantor::CoreFoundation
