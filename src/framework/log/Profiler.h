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
    static bool IsEnable() { return isEnable_; }
    static void SetEnable(bool on) { isEnable_ = on; }
    static std::vector<IProfiler*>& profilers() { return profilers_; }
    // The scripts' view: the static library "Profiler".
    VANTOR_STATIC_LIBRARY()

    static void BeginSample(std::string_view name) {
        if (isEnable_) [[unlikely]]
            for (IProfiler* p : profilers_) p->BeginSample(name);
    }
    static void BeginSampleObject(std::string_view name, const engine::Object* target) {
        if (isEnable_) [[unlikely]]
            for (IProfiler* p : profilers_) p->BeginSample(name, target);
    }
    static void EndSample() {
        if (isEnable_) [[unlikely]]
            for (IProfiler* p : profilers_) p->EndSample();
    }

private:
    static inline bool isEnable_ = false;
    static inline std::vector<IProfiler*> profilers_;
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
