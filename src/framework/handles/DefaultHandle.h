#pragma once
#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

// The plain handle, completed by its owner.
class DefaultHandle : public YieldHandle {};

}  // namespace vantor::CoreFoundation
