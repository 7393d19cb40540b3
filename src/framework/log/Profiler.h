#pragma once
#include "engine/core/TypeHooks.h"
#include <string_view>
#include <vector>

namespace vantor::engine {
class Object;
struct TypeInfo;
}  // namespace vantor::engine

namespace vantor::CoreFoundation {

class IProfiler {
public:
    virtual ~IProfiler() = default;
    virtual void BeginSample(std::string_view name) = 0;
    virtual void BeginSample(std::string_view name, const engine::Object* targetObject) = 0;
    virtual void EndSample() = 0;
};

// Named profiling samples fanned out to registered sinks; one flag test while switched off.
class Profiler {
public:
    // Switched off and without sinks when the runtime starts (and outside any runtime).
    static bool IsEnable();
    static void SetEnable(bool on);
    static std::vector<IProfiler*>& profilers();
    // The scripts' view: the static library "Profiler".
    VANTOR_STATIC_LIBRARY()

    static void BeginSample(std::string_view name) {
        if (std::vector<IProfiler*>* sinks = Enabled()) [[unlikely]]
            for (IProfiler* p : *sinks) p->BeginSample(name);
    }
    static void BeginSampleObject(std::string_view name, const engine::Object* target) {
        if (std::vector<IProfiler*>* sinks = Enabled()) [[unlikely]]
            for (IProfiler* p : *sinks) p->BeginSample(name, target);
    }
    static void EndSample() {
        if (std::vector<IProfiler*>* sinks = Enabled()) [[unlikely]]
            for (IProfiler* p : *sinks) p->EndSample();
    }

private:
    // The sinks while switched on, else null.
    static std::vector<IProfiler*>* Enabled();
};

// Begin on construction, end on scope exit.
class ProfileScope {
public:
    explicit ProfileScope(std::string_view name) { Profiler::BeginSample(name); }
    ~ProfileScope() { Profiler::EndSample(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
};

}  // namespace vantor::CoreFoundation
