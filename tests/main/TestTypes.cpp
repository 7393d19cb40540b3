/*
 * Gives the test suite a runtime built from the game services' layers, and registers types through
 * the client's own command class.
 */
#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

#include "main/PlayerCommand.h"

namespace vantor::testsupport {

std::shared_ptr<void> MakeSuiteRuntime() { return std::make_shared<engine::Runtime>(services::GameServices::Layers()); }

void RegisterSuiteTypes() {
    cli::PlayerCommand::RegisterTypes();  // the client's own registration
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
