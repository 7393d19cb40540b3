#pragma once
#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Editor marker without data: draw the member with the editor's own drawer.
class OriginalDrawer : public engine::Attribute {};

}  // namespace vantor::CoreFoundation
