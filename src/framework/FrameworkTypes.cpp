#include "framework/FrameworkTypes.h"

#include "framework/BootTestEntry.h"
#include "framework/CoroutineState.h"
#include "framework/InputManager.h"
#include "framework/Launcher.h"
#include "framework/Log.h"
#include "framework/PlatformSetting.h"
#include "framework/Profiler.h"

namespace vantor::CoreFoundation {

void RegisterFrameworkTypes() {
    Launcher::StaticType();
    PlatformSetting::StaticType();
    BootTestEntry::StaticType();
    Log::StaticType();
    Profiler::StaticType();
    engine::EnumTraits<CoroutineState>::Type();
    Inputs::InputManager::StaticType();
}

}  // namespace vantor::CoreFoundation
