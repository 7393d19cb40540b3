/*
 * Holds the on/off flag and the list of sinks behind the sample calls. Those calls, from C++
 * scopes or scripts, ask Enabled each time and loop over the sinks it returns; the setter and the
 * sink list need a filled state slot.
 */
#include "framework/log/Profiler.h"

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

namespace {

struct ProfilerState {
    bool isEnable = false;
    // Whoever adds a sink must take it out before destroying it.
    std::vector<IProfiler*> profilers;  // not owned
};

engine::StateSlot<ProfilerState> profilerState;

ProfilerState& ProfilerS() { return profilerState.Get("Profiler"); }

}  // namespace

VANTOR_STATE(kProfilerState, "Profiler", profilerState);

// Samples are also taken outside any runtime (type registration, teardown): none is recorded then.
std::vector<IProfiler*>* Profiler::Enabled() {
    ProfilerState* s = profilerState.TryGet();
    return s && s->isEnable ? &s->profilers : nullptr;
}
// True even when no sink is registered, because Enabled returns the list's address, empty or not.
bool Profiler::IsEnable() { return Enabled() != nullptr; }
// Switch between samples, not inside one: begin and end each read the flag, and sinks should see
// both or neither.
void Profiler::SetEnable(bool on) { ProfilerS().isEnable = on; }
std::vector<IProfiler*>& Profiler::profilers() { return ProfilerS().profilers; }

VANTOR_DEFINE_STATIC_LIBRARY(Profiler, "Profiler")
void Profiler::Bind(engine::ClassBuilder<void>& b) {
    b.StaticProperty<bool>("IsEnable", &Profiler::IsEnable, &Profiler::SetEnable)
        .StaticMethod("BeginSample", [](const std::string& name) { Profiler::BeginSample(name); })
        .StaticMethod("BeginSampleObject", [](const std::string& name,
                                              engine::Object* target) { Profiler::BeginSampleObject(name, target); })
        .StaticMethod("EndSample", [] { Profiler::EndSample(); });
}

}  // namespace vantor::CoreFoundation
