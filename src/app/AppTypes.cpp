#include "app/AppTypes.h"

#include "app/AppEntryDefine.h"
#include "app/DebugConsole.h"
#include "app/GMGUI.h"
#include "app/InfoHud.h"
#include "app/InputHandler.h"
#include "app/LuaLooper.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::app {

void RegisterAppTypes() {
    engine::TypeRegistration r;
    r.AddAll<JoystickData, SingleTouchData, KeyData, InputHandler>();
    r.AddAll<CoreFoundation::SingletonComponent<LuaLooper>, LuaLooper, AppEntryDefine, DebugConsole, GMGUI, InfoHud>();
    r.Bind();
}

}  // namespace vantor::app
