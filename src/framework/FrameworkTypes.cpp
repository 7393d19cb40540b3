#include "framework/FrameworkTypes.h"

#include "engine/core/TypeRegistry.h"
#include "framework/data/BinaryData.h"
#include "framework/boot/BootTestEntry.h"
#include "framework/application/CoroutineState.h"
#include "framework/tools/IPlayable.h"
#include "framework/input/InputData.h"
#include "framework/input/InputManager.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "framework/data/MemoryBuffer.h"
#include "framework/mapping/ObjectMapper.h"
#include "framework/pool/ObjectSpawner.h"
#include "framework/boot/PlatformSetting.h"
#include "framework/mapping/VariantMap.h"
#include "framework/pool/PoolComponent.h"
#include "framework/log/Profiler.h"
#include "framework/serializer/USerializer.h"
#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

void RegisterFrameworkTypes() {
    engine::TypeRegistration r;
    r.AddAll<CoroutineState, LoopMode, Log::LogType>();
    r.AddAll<VariantMap, MemoryBuffer, BinaryData, NodeSpawner, Inputs::InputData, Inputs::InputDataList, ObjectMapper,
             YieldHandle>();
    r.AddAll<SingletonComponent<Launcher>, Launcher, PlatformSetting, PoolComponent, BootTestEntry>();
    r.AddAll<Log, Profiler, Inputs::InputManager, USerializer>();
    r.Bind();
}

}  // namespace vantor::CoreFoundation
