/*
 * Keeps a blur material on a graphic and feeds it a 3x3 kernel, the sampling step and the sprite's
 * texture rectangle. FindImage settles the graphic and material; the setters only drop the kernel
 * or mark the parameters dirty, and Update does the work on the next frame. Kernels come from a
 * table shared by sigma, and each component keeps its own alive through a shared pointer.
 */
#include "ui/widgets/UIGaussBlurEffect.h"

#include <cmath>
#include <map>
#include <numbers>

#include "engine/core/RuntimeState.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace vantor::ui {

namespace {
struct GaussBlurState {
    std::map<float, std::shared_ptr<const UIGaussBlurEffect::WeightData>> weightsTable;
    int maxKernels = 64;
};
engine::StateSlot<GaussBlurState> gaussBlurState;
GaussBlurState& GaussBlurS() { return gaussBlurState.Get("UIGaussBlurEffect"); }

// Kernel and UpdateMaterialParams both test against this limit, so the identity kernel and the
// BLUR_OFF keyword set in at the same sigma.
constexpr float kMinSigma = 0.0001f;
}  // namespace

VANTOR_STATE(kGaussBlurState, "UIGaussBlurEffect", gaussBlurState);

// Returned by reference so the limit can be changed while running. Lowering it drops nothing at
// once: each later miss in Kernel removes at most one entry.
int& UIGaussBlurEffect::maxSharedKernels() { return GaussBlurS().maxKernels; }
size_t UIGaussBlurEffect::sharedKernelCount() { return GaussBlurS().weightsTable.size(); }

std::shared_ptr<const UIGaussBlurEffect::WeightData> UIGaussBlurEffect::Kernel(float sigma) {
    GaussBlurState& s = GaussBlurS();
    if (std::isnan(sigma)) sigma = 0;  // a NaN key would break the table's order
    if (auto it = s.weightsTable.find(sigma); it != s.weightsTable.end()) return it->second;
    auto k = std::make_shared<WeightData>();
    // Negative sigmas come here too. The 1 goes to row 1, column 1, the centre of the kernel, so
    // each pixel keeps its own value.
    if (!(sigma >= kMinSigma)) {
        // exp(-d / 0) would give NaN weights: no blur instead (the shader is switched off too).
        k->data[1].y = 1;
    } else {
        float w[3][3], sum = 0;
        float twoSigma2 = 2 * sigma * sigma;
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) {
                // For sigma 0.5, twoSigma2 is 0.5, and after the division by the sum the centre
                // weighs about 0.619, each edge 0.084 and each corner 0.011.
                w[a + 1][b + 1] = std::exp(-float(a * a + b * b) / twoSigma2) / (std::numbers::pi_v<float> * twoSigma2);
                sum += w[a + 1][b + 1];
            }
        // Dividing by the sum makes the nine weights add up to 1, so the blur keeps the image's
        // brightness.
        for (int r = 0; r < 3; ++r)
            k->data[size_t(r)] = engine::Vector4(w[r][0] / sum, w[r][1] / sum, w[r][2] / sum, 0);
    }
    // Bounded: when full, a kernel no component holds makes room; if every one is held, this one
    // is handed out unshared.
    if (int(s.weightsTable.size()) >= s.maxKernels) {
        // A use count of 1 means that only the table holds the kernel. The map is ordered by
        // sigma, so the smallest unheld sigma goes first.
        for (auto it = s.weightsTable.begin(); it != s.weightsTable.end(); ++it)
            if (it->second.use_count() == 1) {
                s.weightsTable.erase(it);
                break;
            }
    }
    if (int(s.weightsTable.size()) < s.maxKernels) s.weightsTable.emplace(sigma, k);
    return k;
}

void UIGaussBlurEffect::set_Image(engine::MaskableGraphic* g) {
    if (g == image_.get()) return;
    image_ = engine::Ref<engine::MaskableGraphic>(g);
    // Without weights the next Update fetches a kernel and recomputes the parameters, which depend
    // on the new graphic's size and sprite.
    weights_.reset();
}

void UIGaussBlurEffect::set_Sigama(float s) {
    if (std::fabs(s - sigama_) <= 0.00001f) return;
    sigama_ = s;
    weights_.reset();
}

void UIGaussBlurEffect::set_Step(float s) {
    if (std::fabs(s - step_) <= 0.0001f) return;
    // The step changes only the sampling distance, so the kernel is kept.
    step_ = s;
    dirtyMaterialParams_ = true;
}

// Runs from both Awake and Start; the second run reuses the graphic and material already found. A
// node with neither Image nor RawImage is given an Image.
void UIGaussBlurEffect::FindImage() {
    if (!image_) {
        engine::MaskableGraphic* g = gameObject()->GetComponent<engine::Image>();
        if (!g) g = gameObject()->GetComponent<engine::RawImage>();
        if (!g) g = static_cast<engine::Image*>(gameObject()->AddComponent(engine::Image::StaticType()));
        image_ = engine::Ref<engine::MaskableGraphic>(g);
    }
    engine::MaskableGraphic* img = image_.get();
    if (!img) return;
    if (!matBlur_) {
        engine::Material* m = img->material();
        engine::Shader* sh = m ? m->shader() : nullptr;
        // A graphic that already uses the blur shader keeps its own material, and matBlur_ then
        // stays null.
        if (!m || !sh || sh->name() != ShaderName) {
            matBlur_ = std::make_unique<engine::Material>(engine::Shader::Find(ShaderName));
            matBlur_->set_name("UIGaussBlurEffect");
        }
    }
    if (matBlur_) img->set_material(matBlur_.get());
}

void UIGaussBlurEffect::UpdateMaterialParams() {
    engine::MaskableGraphic* img = image_.get();
    engine::Material* m = img ? img->material() : nullptr;
    // Leaving early keeps the dirty flag set, so Update tries again every frame until the graphic
    // has a texture.
    if (!m || !img->mainTexture()) return;
    if (sigama_ < kMinSigma) {
        m->EnableKeyword("BLUR_OFF");
    } else {
        m->DisableKeyword("BLUR_OFF");
        mainTexRect_ = engine::Vector4(0, 0, 1, 1);
        // A sprite may cover only part of its texture, so its outer coordinates replace the full 0
        // to 1 range.
        if (auto* si = dynamic_cast<engine::Image*>(img); si && si->sprite()) mainTexRect_ = si->sprite()->outerUV();
        engine::Rect r = img->rectTransform() ? img->rectTransform()->rect() : engine::Rect();
        float du = mainTexRect_.z - mainTexRect_.x, dv = mainTexRect_.w - mainTexRect_.y;
        // The step is turned from layout units into texture coordinates: step 1 on a 200 wide rect
        // showing the whole texture gives 0.005, and 0.0025 if the sprite spans half the texture's
        // width. An empty rect gives 0 instead of dividing by zero.
        mainTexSize_ =
            engine::Vector4(r.width > 0 ? step_ * du / r.width : 0, r.height > 0 ? step_ * dv / r.height : 0, 0, 0);
    }
    dirtyMaterialParams_ = false;
}

void UIGaussBlurEffect::Update() {
    engine::MaskableGraphic* img = image_.get();
    if (!img) return;
    // Puts the blur material back if something else replaced it, and gives it to a graphic newly
    // set through set_Image.
    if (matBlur_ && img->material() != matBlur_.get()) img->set_material(matBlur_.get());
    engine::Material* m = img->material();
    if (!m) return;
    if (!weights_) {
        weights_ = Kernel(sigama_);
        dirtyMaterialParams_ = true;
        UpdateMaterialParams();
    }
    if (dirtyMaterialParams_) UpdateMaterialParams();
    const float* rows = &weights_->data[0].x;
    // The three rows are sent as 12 consecutive floats, so this relies on Vector4 being four
    // packed floats; every fourth value is the unused 0.
    m->SetFloatArray(engine::Shader::PropertyToID("_BlurWeights"), std::span<const float>(rows, 12));
    m->SetVector(engine::Shader::PropertyToID("_MainTexSize"), mainTexSize_);
    m->SetVector(engine::Shader::PropertyToID("_MainTexRect"), mainTexRect_);
}

VANTOR_DEFINE_TYPE(UIGaussBlurEffect, "UIGaussBlurEffect")
void UIGaussBlurEffect::Bind(engine::ClassBuilder<UIGaussBlurEffect>& b) {
    using U = UIGaussBlurEffect;
    b.Property("Image", &U::Image, &U::set_Image)
        .Property("Sigama", &U::Sigama, &U::set_Sigama)
        .Property("Step", &U::Step, &U::set_Step)
        .Property("image", &U::Image, &U::set_Image, engine::PropSerialized)
        .Property("sigama", &U::Sigama, &U::set_Sigama, engine::PropSerialized)
        .Property("step", &U::Step, &U::set_Step, engine::PropSerialized);
}

}  // namespace vantor::ui
