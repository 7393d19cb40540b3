#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"

#include "engine/EngineTypes.h"

namespace vantor::testsupport {

std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(std::initializer_list<engine::StateList>{engine::EngineStates()});
}

void RegisterSuiteTypes() { engine::RegisterEngineTypes(); }

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
