#pragma once
// The render layer's services as the client installs them (its own cores, the third-person follow
// target, the null quality gate), with a test's stand-in for any of them: set the field (null
// puts the client's back) and call Install().
#include <functional>

#include "render/RenderServices.h"

namespace vantor::testing {

struct RenderStandIns {
    render::RenderCoreServices cores;
    render::IPostProcessHost* postProcessHost = nullptr;
    std::function<engine::GameObject*()> followTarget;
    std::function<bool(render::DynamicBone&)> boneActive;

    RenderStandIns() { Install(); }
    ~RenderStandIns() { render::RenderServices::Clear(); }
    RenderStandIns(const RenderStandIns&) = delete;
    RenderStandIns& operator=(const RenderStandIns&) = delete;

    void Install() {
        render::RenderServices s = cores.Services();
        if (postProcessHost) s.postProcess = &post_;
        if (followTarget) s.cameraFollow = &follow_;
        if (boneActive) s.boneQuality = &bones_;
        render::RenderServices::Install(s);
    }

private:
    struct Post final : render::IPostProcessService {
        RenderStandIns* o;
        explicit Post(RenderStandIns* o) : o(o) {}
        render::IPostProcessHost* Host() override { return o->postProcessHost; }
    } post_{this};
    struct Follow final : render::ICameraFollowService {
        RenderStandIns* o;
        explicit Follow(RenderStandIns* o) : o(o) {}
        engine::GameObject* FollowTarget() override { return o->followTarget(); }
    } follow_{this};
    struct Bones final : render::IBoneQualityService {
        RenderStandIns* o;
        explicit Bones(RenderStandIns* o) : o(o) {}
        bool BoneActive(render::DynamicBone& b) override { return o->boneActive(b); }
    } bones_{this};
};

}  // namespace vantor::testing
