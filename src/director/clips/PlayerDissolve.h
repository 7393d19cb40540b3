#pragma once
#include <memory>

#include "director/DirectorClip.h"
#include "director/clips/MaterialSetters.h"
#include "engine/core/Ref.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/render/Texture.h"
#include "variables/NObject.h"

namespace vantor::director {

// Dissolves a world object (the node `target` holds) through its own material management: the
// object manager's setters when it is a world object with a skin, else its renderer's material
// instance. Holds one glow reference while set up.
class PlayerDissolve : public DirectorClip {
    VANTOR_OBJECT(PlayerDissolve, DirectorClip)
public:
    using Curve = std::shared_ptr<engine::AnimationCurve>;

    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();
    bool applyDissolveRangeCurve = false;
    float dissolveRangeA = 2.8f, dissolveRangeB = 2.8f;
    Curve dissolveRangeCurve;
    bool applyDissolvePowerCurve = false;
    float dissolvePowerA = 16, dissolvePowerB = 16;
    Curve dissolvePowerCurve;
    bool applyDissloveColorCurve = false;
    engine::Color dissloveColorA{1, 0, 0, 1}, dissloveColorB{1, 0, 0, 1};
    Curve dissloveColorCurve;
    bool applyDissolveGlowCurve = false;
    float dissolveGlowA = 1.25f, dissolveGlowB = 1.25f;
    Curve dissolveGlowCurve;
    engine::Vector4 dissolveTexOffset{1, 1, 0, 0};
    float timeOffset = 0;
    bool reverseEffect = false;
    engine::Ref<engine::Texture> dissolveTexture;
    // Run state.
    bool addGlowRef = false;
    MaterialSetters setters;

    void OnEnter() override { SetUp(); }
    void OnReverseEnter() override { SetUp(); }
    void OnStay(float selfTime) override;
    void OnExit() override { DisableEffect(); }
    void OnReverseExit() override { DisableEffect(); }
    void OnStop() override;
    void OnShutdown() override;
    void OnDestroy() override { DisableEffect(); }

private:
    void SetUp();
    void DisableEffect();
};

// Outlines a world object with a highlight edge (keyword "HIGHLIGHT_EDGE_ON"); one glow reference
// while set up.
class PlayerHighlightEdge : public DirectorClip {
    VANTOR_OBJECT(PlayerHighlightEdge, DirectorClip)
public:
    using Curve = std::shared_ptr<engine::AnimationCurve>;

    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();
    engine::Color colorA{1, 1, 1, 1}, colorB{1, 1, 1, 1};
    bool applyColorCurve = false;
    Curve colorCurve;
    float glowIntensityA = 1, glowIntensityB = 1;
    bool applyIntensityCurve = false;
    Curve glowIntensityCurve;
    float edgeSizeA = 1, edgeSizeB = 1;
    bool applyEdgeSizeCurve = false;
    Curve edgeSizeCurve;
    engine::Vector4 highlightParams{0, 0, 0, 0};  // x intensity, y edge size
    // Run state.
    bool addGlowRef = false;
    MaterialSetters setters;

    void OnEnter() override { SetUp(); }
    void OnReverseEnter() override { SetUp(); }
    void OnStay(float selfTime) override;
    // Exits keep the setters for the next pass; stop and shutdown forget them.
    void OnExit() override { DisableEffect(false); }
    void OnReverseExit() override { DisableEffect(false); }
    void OnStop() override;
    void OnShutdown() override;
    void OnDestroy() override { DisableEffect(true); }

private:
    void SetUp();
    void DisableEffect(bool forget);
};

}  // namespace vantor::director
