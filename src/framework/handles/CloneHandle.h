#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "framework/handles/ProgressHandle.h"

namespace vantor::CoreFoundation {

// The handle of a paced set of clones; Instances holds what was made.
class CloneHandle : public ProgressHandle {
public:
    std::vector<engine::ObjectRef> Instances;
};

}  // namespace vantor::CoreFoundation
