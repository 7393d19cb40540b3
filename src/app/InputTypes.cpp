#include "app/InputTypes.h"

#include "app/DebugConsole.h"
#include "app/GMGUI.h"
#include "app/InfoHud.h"
#include "app/InputHandler.h"

namespace vantor::app {

void RegisterInputTypes() {
    InputHandler::StaticType();
    DebugConsole::StaticType();
    GMGUI::StaticType();
    InfoHud::StaticType();
}

}  // namespace vantor::app
