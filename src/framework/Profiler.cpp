#include "framework/Profiler.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

const engine::TypeInfo& Profiler::StaticType() {
    static const engine::TypeInfo& t = engine::TypeRegistry::Instance().DefineStatic("Profiler", [](engine::ClassBuilder<void>& b) {
        b.StaticProperty<bool>("IsEnable", &Profiler::IsEnable, &Profiler::SetEnable)
            .StaticMethod("BeginSample", [](const std::string& name) { Profiler::BeginSample(name); })
            .StaticMethod("BeginSampleObject",
                          [](const std::string& name, engine::Object* target) { Profiler::BeginSampleObject(name, target); })
            .StaticMethod("EndSample", [] { Profiler::EndSample(); });
    });
    return t;
}

}  // namespace vantor::CoreFoundation
