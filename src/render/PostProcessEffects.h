#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/render/Texture.h"
#include "render/PostProcessCore.h"

namespace vantor::render {

// Blurs the glow target in a four-level pyramid and adds it onto the main target after the
// transparent objects, while some user holds a reference.
class ScreenGlow final : public PostProcessEffect {
    VANTOR_OBJECT(ScreenGlow, PostProcessEffect)
public:
    struct BlurInfo {
        engine::RenderTexture* rt0 = nullptr;
        engine::RenderTexture* rt1 = nullptr;
    };
    static constexpr int kLevels = 4;

    static void AddRef();
    static void RemoveRef();
    static void ClearRef();
    static int RefCount();

    bool Initilize() override;
    int GetSortID(int) override { return PostProcessOrder::ScreenGlow_Order; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::ScreenGlow; }

    PostProcessPropertySheet* glowSheet = nullptr;
    std::vector<BlurInfo> blurInfos;
};

// Composites the refraction target with the main target while some user holds a reference.
class ScreenRefract final : public PostProcessEffect {
    VANTOR_OBJECT(ScreenRefract, PostProcessEffect)
public:
    static void AddRef();
    static void RemoveRef();
    static void ClearRef();
    static int RefCount();
    static bool EnabledEffect();

    bool Initilize() override;
    int GetSortID(int) override { return PostProcessOrder::ScreenRefract_Order; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    void OnActive() override;
    void OnDisable() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::ScreenRefract; }

    PostProcessPropertySheet* refractSheet = nullptr;
};

// An owner's count on a screen pass (ScreenGlow, ScreenRefract) kept in one flag: taken at most
// once and given back at most once, however often the owner's start and stop run.
template <class Pass>
void HoldPassRef(bool& held) {
    if (held) return;
    Pass::AddRef();
    held = true;
}
template <class Pass>
void DropPassRef(bool& held) {
    if (!held) return;
    Pass::RemoveRef();
    held = false;
}

// Colour grading through a lookup strip, as a 3D table where the device allows it.
class ScreenLutify final : public PostProcessEffect {
    VANTOR_OBJECT(ScreenLutify, PostProcessEffect)
public:
    ~ScreenLutify() override;
    static inline const std::string NameProfilter_ScreenLutify = "ScreenLutify";
    static inline const std::string MacroName_LUT_3D_ON = "LUT_3D_ON";
    static inline const std::string MacroName_LUTIFY_SPLIT_ON = "LUTIFY_SPLIT_ON";
    static inline const std::string MacroName_LUTIFY_LINEAR_ON = "LUTIFY_LINEAR_ON";

    engine::Texture2D* lookupTexture = nullptr;  // not owned
    bool splitMode = false;
    float blendFactor = 1;
    bool forceCompatibility = true;
    bool useLut3D = true;
    bool lastSplitMode = true;
    int lookupTextureID = 0;
    engine::FilterMode filterMode = engine::FilterMode::Bilinear;
    std::unique_ptr<engine::Texture3D> lookupTexture3D;
    engine::Vector4 lutifyParams;
    PostProcessPropertySheet* lutifySheet = nullptr;

    bool Initilize() override;
    int GetSortID(int) override { return PostProcessOrder::ScreenLutify_Order; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::ScreenLutify; }

    void NotifyUpdateMacro() { notifyMacros_ = true; }
    void UpdateMacros(bool force = false);
    bool ConvertTexture3D();
    void ResetIdentityLut3D();
    void ClearLookupTexture3D() { lookupTexture3D.reset(); }
    static bool ValidDimensions(const engine::Texture2D* tex);

private:
    bool notifyMacros_ = false;
};

// Switches the grading on and hands it the scene's lookup strip and blend factor.
class ScreenLutifyConfig final : public engine::Behaviour {
    VANTOR_OBJECT(ScreenLutifyConfig, engine::Behaviour)
public:
    ~ScreenLutifyConfig() override;
    engine::Ref<ScreenLutify> screenLutify;
    bool enabledEffect = true;
    engine::Texture2D* lookupTexture = nullptr;  // not owned
    float blendFactor = 1;

    void UpdateParams(bool force);

protected:
    void Awake() override { UpdateParams(true); }
    void Start() override { UpdateParams(true); }
    void Update() override { UpdateParams(false); }
    void OnDestroy() override;
};

// Measures the frame's average brightness down to one value kept from frame to frame.
class AutoExposure final : public PostProcessEffect {
    VANTOR_OBJECT(AutoExposure, PostProcessEffect)
public:
    bool Initilize() override;
    int GetSortID(int) override { return 0; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::AutoExposure; }

    PostProcessPropertySheet* autoExposureSheet = nullptr;
};

// A placeholder pass after the exposure measurement.
class HDR final : public PostProcessEffect {
    VANTOR_OBJECT(HDR, PostProcessEffect)
public:
    bool Initilize() override;
    int GetSortID(int) override { return 9999; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::HDR; }
};

// Darkens the scene through the pipeline's tint while a user holds a reference; no pass.
class BlackScene final : public PostProcessEffect {
    VANTOR_OBJECT(BlackScene, PostProcessEffect)
public:
    engine::Color OccColor{0.5f, 0.5f, 0.5f, 1};
    static void AddRef();
    static void RemoveRef();
    static void ClearRef();
    static int RefCount();

    bool Initilize() override { return true; }
    int GetSortID(int) override { return 0; }
    void Render(PostProcessContext&, int) override {}
    void OnRemove() override { OnDisable(); }
    void OnUpdate() override;
    void OnActive() override { OnUpdate(); }
    void OnDisable() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::BlackScene; }
};

// A radial blur whose strength a cutscene clip animates.
class ScreenMotionBlur final : public PostProcessEffect {
    VANTOR_OBJECT(ScreenMotionBlur, PostProcessEffect)
public:
    PostProcessPropertySheet* screenMotionBlur = nullptr;
    float Strength = 1;
    float Range = 0;

    bool Initilize() override;
    int GetSortID(int) override { return PostProcessOrder::ScreenMotionBlur_Order; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::ScreenMotionBlur; }
};

// The ghost-shadow clip's hook into the frame after the opaque objects.
class GlostShadow final : public PostProcessEffect {
    VANTOR_OBJECT(GlostShadow, PostProcessEffect)
public:
    using RenderAction = std::function<void(engine::Camera*, engine::CommandBuffer*)>;
    using ActionList = std::vector<std::pair<uint64_t, RenderAction>>;

    // Subscribing and unsubscribing swap an immutable list, so any thread may do it.
    static uint64_t AddRenderAction(RenderAction action);
    static void RemoveRenderAction(uint64_t token);
    static std::shared_ptr<const ActionList> RenderActions();

    bool Initilize() override;
    int GetSortID(int) override { return 0; }
    void Render(PostProcessContext& context, int pass) override;
    void OnRemove() override;
    ePostProcessEffect GetEffectType() override { return ePostProcessEffect::GlostShadow; }
};

// The post-process types' registration (called by the render module's registration).
void RegisterPostProcessTypes();
// The hidden post-process shaders of the built-in resources, into the shader lookup (once per run).
void LoadBuiltinPostProcessShaders();

}  // namespace vantor::render
