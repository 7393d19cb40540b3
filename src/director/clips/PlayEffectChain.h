#pragma once
#include <memory>

#include "director/DirectorClip.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Transform.h"
#include "variables/NObject.h"

namespace vantor::director {

// Stretches a world-space line renderer between two transforms (each with an offset in its own
// axes) while the clip runs. A forward exit leaves the line where it was; reverse exit and stop
// hide it.
class PlayEffectChain : public DirectorClip {
    VANTOR_OBJECT(PlayEffectChain, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::NObject> targetA = std::make_shared<CoreFoundation::NObject>();
    engine::Vector3 offsetA;
    std::shared_ptr<CoreFoundation::NObject> targetB = std::make_shared<CoreFoundation::NObject>();
    engine::Vector3 offsetB;
    std::shared_ptr<CoreFoundation::NObject> lineRenderer = std::make_shared<CoreFoundation::NObject>();
    // Run state.
    engine::Ref<engine::LineRenderer> renderer;
    engine::Ref<engine::Transform> transformA, transformB;
    bool visibleState = false;

    void OnInitialize() override;
    void OnEnter() override { SetUp(true); }
    void OnReverseEnter() override { SetUp(true); }
    void OnStay(float selfTime) override;
    void OnReverseExit() override { Hide(); }
    void OnStop() override;
    void OnShutdown() override;
    void OnDestroy() override { Hide(); }

private:
    void SetUp(bool visible);
    void ResolveTransforms();
    void UpdateChain();
    void Hide();
};

}  // namespace vantor::director
