#pragma once
#include <array>
#include <memory>

#include "engine/core/Ref.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Graphic.h"

namespace vantor::ui {

// Blurs a UI image with a 3x3 Gaussian through the blur shader. Kernels are shared by sigma
// among all components, in a table of bounded size.
class UIGaussBlurEffect final : public engine::Behaviour {
    VANTOR_OBJECT(UIGaussBlurEffect, engine::Behaviour)
public:
    // Row r of the kernel in data[r], components 0 to 2 (3 is 0).
    struct WeightData {
        std::array<engine::Vector4, 3> data{};
    };
    static constexpr const char* ShaderName = "Game/UI/GaussianBlur";
    // The shared kernel for a sigma: one object per sigma while the table has room (a setting);
    // a sigma below 0.0001 gets the identity kernel.
    static std::shared_ptr<const WeightData> Kernel(float sigma);
    static int& maxSharedKernels();
    static size_t sharedKernelCount();

    engine::MaskableGraphic* Image() const { return image_.get(); }
    void set_Image(engine::MaskableGraphic* g);
    float Sigama() const { return sigama_; }
    void set_Sigama(float s);
    float Step() const { return step_; }
    void set_Step(float s);
    const WeightData* weights() const { return weights_.get(); }
    engine::Vector4 mainTexSize() const { return mainTexSize_; }
    engine::Vector4 mainTexRect() const { return mainTexRect_; }
    engine::Material* matBlur() const { return matBlur_.get(); }

protected:
    void Awake() override { FindImage(); }
    void Start() override { FindImage(); }
    void Update() override;

private:
    void FindImage();
    void UpdateMaterialParams();
    engine::Ref<engine::MaskableGraphic> image_;
    float sigama_ = 0.5f;
    float step_ = 1;
    std::shared_ptr<const WeightData> weights_;
    engine::Vector4 mainTexSize_, mainTexRect_;
    std::unique_ptr<engine::Material> matBlur_;
    bool dirtyMaterialParams_ = true;
};

}  // namespace vantor::ui
