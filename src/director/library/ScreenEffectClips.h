#pragma once
#include <memory>
#include <string>

#include "director/DirectorClip.h"
#include "engine/core/Ref.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Color.h"
#include "variables/NSFloat.h"

namespace vantor::assets {
class ImageEffect;
}
namespace vantor::render {
class BlackScene;
class ScreenMotionBlur;
}  // namespace vantor::render

namespace vantor::director {

// Darkens the scene through the post-process host's reference-counted scene tint while inside,
// at colorA, or along colorCurve from colorA to colorB.
class BlackSceneEffect : public DirectorClip {
    VANTOR_OBJECT(BlackSceneEffect, DirectorClip)
public:
    BlackSceneEffect();
    engine::Ref<render::BlackScene> effectBlackScene;  // run time
    std::shared_ptr<engine::AnimationCurve> colorCurve;  // none evaluates to 0
    engine::Color colorA{0, 0, 0, 1}, colorB{0, 0, 0, 1};
    bool applyCurve = false;
    bool reverseColor = false;  // the curve runs up and back down over the clip
    bool addEffectRef = false;  // run time: a reference is held

    void OnEnter() override { SetUp(); }
    void OnReverseEnter() override { SetUp(); }
    void OnStay(float selfTime) override;
    void OnExit() override { TearDown(); }
    void OnReverseExit() override { TearDown(); }
    void OnStop() override;
    void OnShutdown() override;

private:
    void SetUp();
    void TearDown();
};

// Switches on the host's full-screen motion blur while inside, at strengthA or along the curve.
class ScreenMotionBlurEffect : public DirectorClip {
    VANTOR_OBJECT(ScreenMotionBlurEffect, DirectorClip)
public:
    ScreenMotionBlurEffect();
    engine::Ref<render::ScreenMotionBlur> effectMotionBlur;  // run time
    float centerSize = 0;
    std::shared_ptr<engine::AnimationCurve> strengthCurve;
    float strengthA = 1, strengthB = 1;
    bool applyCurve = false;
    bool reverseStrength = false;

    void OnEnter() override { SetUp(); }
    void OnReverseEnter() override { SetUp(); }
    void OnStay(float selfTime) override;
    void OnExit() override;
    void OnReverseExit() override;
    void OnStop() override;
    void OnShutdown() override;

private:
    void SetUp();
    void TearDown();
};

// Drives an image effect of the main camera's chain, found by name, through its keyed Refresh:
// (2, 1) on entering, (2, -1) on leaving, exactly once each; the values in between.
class ScreenImageEffectClip : public DirectorClip {
    VANTOR_OBJECT(ScreenImageEffectClip, DirectorClip)
public:
    bool isPlaying = false;
    assets::ImageEffect* imageEffectCahce = nullptr;  // checked against the chain at each use

    void OnEnter() override;
    void OnReverseEnter() override;
    void OnExit() override;
    void OnReverseExit() override;
    void OnStop() override;

protected:
    virtual const char* EffectName() const = 0;
    // The cached effect while it is still in the main camera's chain.
    assets::ImageEffect* Effect();
    float U(float selfTime) const;

private:
    void Start();
    void End();
    bool searched_ = false;
};

class ScreenGray : public ScreenImageEffectClip {
    VANTOR_OBJECT(ScreenGray, ScreenImageEffectClip)
public:
    std::shared_ptr<CoreFoundation::NSFloat> scale = std::make_shared<CoreFoundation::NSFloat>(0.01f);
    void OnStay(float selfTime) override;

protected:
    const char* EffectName() const override { return "CameraGray"; }
};

class CameraCentreBlur : public ScreenImageEffectClip {
    VANTOR_OBJECT(CameraCentreBlur, ScreenImageEffectClip)
public:
    std::shared_ptr<CoreFoundation::NSFloat> blur = std::make_shared<CoreFoundation::NSFloat>(0.01f);
    std::shared_ptr<CoreFoundation::NSFloat> threshold = std::make_shared<CoreFoundation::NSFloat>(0.0f);
    void OnStay(float selfTime) override;

protected:
    const char* EffectName() const override { return "CentreBlur"; }
};

}  // namespace vantor::director
