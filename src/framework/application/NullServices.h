#pragma once
#include <string>
#include <string_view>

#include "framework/application/AppServices.h"

namespace vantor::CoreFoundation {

// Stands in for a subsystem that is not built yet: every call does nothing (a step ends at once,
// a query answers none) and the first one logs "[Services] <name> is not built yet: <call> does
// nothing", once per service object.
class NullService {
public:
    explicit NullService(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    bool used() const { return used_; }

protected:
    void Used(std::string_view call);

private:
    std::string name_;
    bool used_ = false;
};

class NullRenderPipelineService final : public IRenderPipelineService, public NullService {
public:
    NullRenderPipelineService() : NullService("render pipeline") {}
    engine::Object* LoadBuiltinAsset(std::string_view) override {
        Used("LoadBuiltinAsset");
        return nullptr;
    }
    void SetMode(engine::Object*, int) override { Used("SetMode"); }
    void Install(engine::Object*) override { Used("Install"); }
};

class NullSdkService final : public ISdkService, public NullService {
public:
    NullSdkService() : NullService("SDK bridge") {}
    engine::Routine Initialize() override {
        Used("Initialize");
        return {};
    }
    void Shutdown() override { Used("Shutdown"); }
};

class NullEffectsFrameService final : public IEffectsFrameService, public NullService {
public:
    NullEffectsFrameService() : NullService("effects (frame step)") {}
    void AfterControllers() override { Used("AfterControllers"); }
};

}  // namespace vantor::CoreFoundation
