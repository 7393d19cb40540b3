#pragma once
#include "engine/math/Vector3.h"
#include "services/ServicesTypes.h"

namespace vantor::services {

// The scripts' static modules `GameApp`, `InputProxy`, `Debug` and `NetProxy` (`Scene`,
// `CSObjectMgr` and `IDPolicy` bind beside their classes). Register() is
// RegisterServicesTypes(); the binder then exposes them under their script names.
struct ScriptModules {
    static void Register();

    // One simulated touch (id 1, starting and staying at pos) handed to the input handler:
    // type 0 down, 1 up, 2 click, 3 double click; other types reach nothing.
    static void SimulateInput(int type, engine::Vector3 pos);

    // "Windows", "iOS", "Android" or "Other" for the running platform.
    static const char* PlatformName();
};

}  // namespace vantor::services
