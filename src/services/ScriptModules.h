#pragma once
#include <functional>

#include "engine/math/Vector3.h"

namespace vantor::services {

// The scripts' static modules `GameApp`, `InputProxy`, `Debug` and `NetProxy`, and the script
// view of the network links they hand out. Register() puts them into the type registry; the
// binder then exposes them under their script names.
struct ScriptModules {
    static void Register();

    // The input handler's touch entry (type: 0 down, 1 up, 2 click, 3 double click; the touch id
    // is 1 and pos is its start and current position). Installed by the input layer.
    static inline std::function<void(int type, engine::Vector3 pos)> simulateTouch;
    // InputHandler.Enable, installed by the input layer.
    static inline std::function<void(bool)> enableInput;

    // "Windows", "iOS", "Android" or "Other" for the running platform.
    static const char* PlatformName();
};

}  // namespace vantor::services
