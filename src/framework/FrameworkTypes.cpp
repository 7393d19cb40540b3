#include "framework/FrameworkTypes.h"

#include "engine/core/TypeRegistry.h"
#include "framework/BinaryData.h"
#include "framework/BootTestEntry.h"
#include "framework/CoroutineState.h"
#include "framework/IPlayable.h"
#include "framework/InputData.h"
#include "framework/InputManager.h"
#include "framework/Launcher.h"
#include "framework/Log.h"
#include "framework/MemoryBuffer.h"
#include "framework/ObjectMapper.h"
#include "framework/ObjectSpawner.h"
#include "framework/PlatformSetting.h"
#include "framework/VariantMap.h"
#include "framework/PoolComponent.h"
#include "framework/Profiler.h"
#include "framework/USerializer.h"
#include "framework/YieldHandle.h"

namespace vantor::CoreFoundation {

void RegisterFrameworkTypes() {
    engine::TypeRegistration r;
    r.AddAll<CoroutineState, LoopMode, Log::LogType>();
    r.AddAll<VariantMap, MemoryBuffer, BinaryData, NodeSpawner, Inputs::InputData, Inputs::InputDataList, ObjectMapper, YieldHandle>();
    r.AddAll<SingletonComponent<Launcher>, Launcher, PlatformSetting, PoolComponent, BootTestEntry>();
    r.AddAll<Log, Profiler, Inputs::InputManager, USerializer>();
    r.Bind();
}

}  // namespace vantor::CoreFoundation
