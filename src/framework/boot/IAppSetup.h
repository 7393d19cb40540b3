#pragma once
#include "engine/runtime/Routine.h"

namespace vantor::CoreFoundation {

// A start-up participant listed by the platform settings. Prepare and Initialize return step
// routines run inside the launcher's chain.
class IAppSetup {
public:
    virtual ~IAppSetup() = default;
    virtual engine::Routine Prepare() = 0;
    virtual engine::Routine Initialize() = 0;
    virtual void OnInitialized() = 0;
    virtual void OnShutdown() = 0;
};

}  // namespace vantor::CoreFoundation
