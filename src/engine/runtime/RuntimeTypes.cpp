#include "engine/runtime/RuntimeTypes.h"

#include "engine/runtime/Application.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/SystemInfo.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {

void RegisterRuntimeTypes() {
    Time::StaticType();
    Application::StaticType();
    Screen::StaticType();
    SystemInfo::StaticType();
    PlayerPrefs::StaticType();
    Input::StaticType();
    AsyncOperation::StaticType();
}

}  // namespace vantor::engine
