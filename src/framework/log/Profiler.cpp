#include "framework/log/Profiler.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

VANTOR_DEFINE_STATIC_LIBRARY(Profiler, "Profiler")
void Profiler::Bind(engine::ClassBuilder<void>& b) {
    b.StaticProperty<bool>("IsEnable", &Profiler::IsEnable, &Profiler::SetEnable)
        .StaticMethod("BeginSample", [](const std::string& name) { Profiler::BeginSample(name); })
        .StaticMethod("BeginSampleObject", [](const std::string& name,
                                              engine::Object* target) { Profiler::BeginSampleObject(name, target); })
        .StaticMethod("EndSample", [] { Profiler::EndSample(); });
}

}  // namespace vantor::CoreFoundation
