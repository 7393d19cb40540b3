#include "app/AppTypes.h"

#include "app/loop/AppEntryDefine.h"
#include "app/overlays/DebugConsole.h"
#include "app/overlays/GMGUI.h"
#include "app/overlays/InfoHud.h"
#include "app/input/InputHandler.h"
#include "app/host/LuaLooper.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::app {

void RegisterAppTypes() {
    engine::TypeRegistration r;
    r.AddAll<JoystickData, SingleTouchData, KeyData, InputHandler>();
    r.AddAll<CoreFoundation::SingletonComponent<LuaLooper>, LuaLooper, AppEntryDefine, DebugConsole, GMGUI, InfoHud>();
    r.Bind();
}

}  // namespace vantor::app
