#pragma once
#include <memory>
#include <string_view>

#include "app/loop/GameAppServices.h"
#include "render/RenderServices.h"

namespace vantor::engine {
class RenderTexture;
class TypeRegistration;
}  // namespace vantor::engine

namespace vantor::services {

// Quality levels: 0 Low, 1 Middle, 2 High. Other values are applied as High.
enum class Quality : int { Low = 0, Middle = 1, High = 2 };

// A device's rating: each assessment gives a level, the device's is the smallest of them.
class SettingRating {
public:
    virtual ~SettingRating() = default;
    virtual int GetDeviceAssessment();
    virtual int MemonyAssessment() { return 2; }
    virtual int CPUAssessment() { return 2; }
    virtual int GPUAssessment() { return 2; }
};

// Memory (MB) and processor (MHz, cores) of the device.
class AndroidRating : public SettingRating {
public:
    int MemonyAssessment() override;
    int CPUAssessment() override;
};

// The first number in the device's model identifier gives every assessment. The model (say
// "iPhone12,1"), not the device name: the name is the owner's own text and says nothing about the
// hardware.
class IOSRating : public SettingRating {
public:
    int GetDeviceAssessment() override { return Level(); }
    int MemonyAssessment() override { return Level(); }
    int CPUAssessment() override { return Level(); }
    int GPUAssessment() override { return Level(); }
    static int LevelOf(std::string_view model);

private:
    int Level() const;
};

// The quality presets: main camera render scale, bone physics, tagged scene detail and bloom,
// kept in the preference "QualitySetting". Main thread only; state in the services' runtime state.
class QualitySetting {
public:
    static constexpr std::string_view kPreference = "QualitySetting";

    // Subscribes to scene loads (once), then applies the stored level or the device's rating.
    static void Init();
    static int CurrentQuality();
    // A new rating for the platform posed (Android, iPhone, else the plain one).
    static std::unique_ptr<SettingRating> GetRating();
    static int QualitySettingValue();
    static void SetQualitySettingValue(int q);
    static void SetQuality(int q);
    static void SetDynamicBoneQuality(int q);
    static void SetSceneQuality(int q);
    // The main camera manager's render-target handler: blits the main camera's texture onto the
    // UI camera's target before its opaque pass, or (no texture) takes the blit off.
    static void SetRender(engine::RenderTexture* rt);
    // The bone-physics rule in use for one chain.
    static bool BoneActive(render::DynamicBone& bone);
};

// What the client installs for the game application and the dynamic bones.
class QualityService final : public app::IQualityService, public render::IBoneQualityService {
public:
    void Init() override { QualitySetting::Init(); }
    bool BoneActive(render::DynamicBone& bone) override { return QualitySetting::BoneActive(bone); }
};

// The scripts' `QualitySetting`, `Chat` and `CaptureScreen` modules.
struct QualityModules {
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
