#include "support/TestTypes.h"

#include "main/PlayerCommand.h"

namespace vantor::testsupport {

void RegisterSuiteTypes() {
    cli::PlayerCommand::RegisterTypes();  // the client's own registration
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
