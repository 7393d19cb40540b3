/*
 * Runs a camera's control and its image effect chain, and exposes both to scripts. A CameraManager
 * passes frame updates to the one controller it holds and keeps effects in an ImageEffectProcessor
 * that Prepare adds to the same game object; the processor orders them by priority and calls them
 * around and after rendering. Prepare must come first: until it has stored the camera and the
 * processor, effects cannot be added and there is no camera of its own to work with. The main
 * manager and the UI camera are shared through one state slot, which the static accessors read.
 * Controllers and effects are used through raw pointers, with a shared owner kept beside them when
 * they come from scripts.
 */
#include "assets/CameraManager.h"

#include <algorithm>

#include "assets/AssetsServices.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaValueTypes.h"
#include "engine/render/GL.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/boot/App.h"
#include "framework/log/Log.h"

namespace vantor::assets {

using CoreFoundation::App;
using CoreFoundation::Log;

// ---- ImageEffectProcessor ----

void ImageEffectProcessor::Update() {
    if (!App::IsInitialized()) return;
    // Sorted on each update, so a Priority changed at run time takes effect at the next one. The
    // sort is stable: effects A(2), B(1), C(1) become B, C, A, with B and C staying in the order
    // they were added.
    std::stable_sort(imageEffectList.begin(), imageEffectList.end(),
                     [](ImageEffect* a, ImageEffect* b) { return a->Priority < b->Priority; });
}

void ImageEffectProcessor::OnPreCull() {
    if (!App::IsInitialized()) return;
    for (ImageEffect* e : imageEffectList)
        if (e->IsEnabled) e->DoPreCull();
}

void ImageEffectProcessor::OnPreRender() {
    if (!App::IsInitialized()) return;
    for (ImageEffect* e : imageEffectList)
        if (e->IsEnabled) e->DoPreRender();
}

void ImageEffectProcessor::OnPostRender() {
    if (!App::IsInitialized()) return;
    // Walks the list backwards, so effects unwind in the reverse of their OnPreRender order: what
    // the first one set up is undone last.
    for (auto it = imageEffectList.rbegin(); it != imageEffectList.rend(); ++it)
        if ((*it)->IsEnabled) (*it)->DoPostRender();
}

// Chains the enabled, valid effects from src to dst through temporary textures. With three effects
// the passes are src to T1, T1 to T2, T2 to dst; with one, src goes straight to dst and no
// temporary is taken. False means the chain did not run and dst was left untouched.
bool ImageEffectProcessor::OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) {
    if (!App::IsInitialized() || !src) return false;
    // The valid effects are gathered before drawing because the loop must know which one is last,
    // as that one writes to dst. CheckIsValid is thus asked once per effect and call.
    validList_.clear();
    for (ImageEffect* e : imageEffectList)
        if (e->IsEnabled && e->CheckIsValid()) validList_.push_back(e);
    engine::RenderTexture* input = src;
    for (size_t i = 0; i < validList_.size(); ++i) {
        engine::RenderTexture* output =
            i + 1 == validList_.size()
                ? dst
                : engine::RenderTexture::GetTemporary(src->width(), src->height(), src->depth(), src->format());
        validList_[i]->DoRenderImage(input, output);
        // A temporary goes back as soon as the pass that read it is done, so at most two are held
        // at once. src belongs to the caller and is not released; dst never becomes an input,
        // since the loop ends after writing it.
        if (input != src) engine::RenderTexture::ReleaseTemporary(input);
        input = output;
    }
    return true;
}

VANTOR_DEFINE_TYPE(ImageEffectProcessor, "ImageEffectProcessor")
void ImageEffectProcessor::Bind(engine::ClassBuilder<ImageEffectProcessor>&) {}

// ---- HidePlayerOccParams ----

VANTOR_DEFINE_SYSTEM_TYPE(HidePlayerOccParams, "HidePlayerOccParams", void)
void HidePlayerOccParams::Bind(engine::ClassBuilder<HidePlayerOccParams>& b) {
    b.Field("enableHideOcc", &HidePlayerOccParams::enableHideOcc)
        .Field("hideOccCheckBoxHalfWidth", &HidePlayerOccParams::hideOccCheckBoxHalfWidth)
        .Field("hideOccCheckBoxHalfHeight", &HidePlayerOccParams::hideOccCheckBoxHalfHeight)
        .Field("hideOccFadeTime", &HidePlayerOccParams::hideOccFadeTime)
        .Field("hideOccAlpha", &HidePlayerOccParams::hideOccAlpha)
        .Field("shaderHideOccScene", &HidePlayerOccParams::shaderHideOccScene);
}

// ---- CameraController, ImageEffect ----

VANTOR_DEFINE_SYSTEM_TYPE(CameraController, "CameraController", void)
void CameraController::Bind(engine::ClassBuilder<CameraController>& b) {
    // Manager is bound with a getter alone: scripts can read it, while its value is set by
    // CameraManager::SetController and cleared in OnDestroy.
    b.Field("IsEnabled", &CameraController::IsEnabled)
        .Property("Manager", [](CameraController& c) { return static_cast<engine::Object*>(c.Manager); })
        .Method("SetYaw", &CameraController::SetYaw)
        .Method("SetPitch", &CameraController::SetPitch)
        .Method("SetZoom", &CameraController::SetZoom);
}

VANTOR_DEFINE_SYSTEM_TYPE(ImageEffect, "ImageEffect", void)
void ImageEffect::Bind(engine::ClassBuilder<ImageEffect>& b) {
    // Writable from scripts while the effect is in a chain: IsEnabled is checked at each pass,
    // Priority counts from the processor's next sort, and a new Name changes what GetImageEffect
    // finds.
    b.Field("Name", &ImageEffect::Name)
        .Field("Priority", &ImageEffect::Priority)
        .Field("IsEnabled", &ImageEffect::IsEnabled);
}

// ---- CameraManager ----

namespace {

// The main camera's manager and the UI camera beside it, as the last Prepare found them.
struct CameraManagerState {
    engine::Ref<CameraManager> mainCameraManager;
    engine::Ref<engine::Camera> uiCamera;
};

engine::StateSlot<CameraManagerState> cameraManagerState;

// The slot name is the same text as in the VANTOR_STATE line below; keep the two in step.
CameraManagerState& CameraS() { return cameraManagerState.Get("CameraManager"); }

}  // namespace

VANTOR_STATE(kCameraManagerState, "CameraManager", cameraManagerState);

CameraManager::CameraManager() = default;
CameraManager::~CameraManager() = default;

CameraManager* CameraManager::Main() { return CameraS().mainCameraManager.get(); }

// Falls back to the engine's main camera only while no main manager is registered. A registered
// manager's answer is returned as it is, even when it has no camera.
engine::Camera* CameraManager::MainCamera() {
    if (CameraManager* m = Main()) return m->Camera();
    return engine::Camera::main();
}

engine::Camera* CameraManager::UICamera() { return CameraS().uiCamera.get(); }

// Paired with the Detach in OnDestroy. The camera and processor are not looked up here but in
// Prepare.
void CameraManager::Awake() { start_.Attach(this); }

void CameraManager::Prepare() {
    camera_ = gameObject()->GetComponent<engine::Camera>();
    auto* p = gameObject()->AddComponent<ImageEffectProcessor>();
    p->set_enabled(false);
    processor_ = p;
    if (mainCamera) {
        // The first main manager keeps the role; a later one logs the error but is otherwise
        // prepared as usual. The slot is filled before MainCameraChanged, so code reached from
        // that call already gets this manager from Main().
        if (!Main()) {
            CameraS().mainCameraManager = this;
            AssetsServices::Current().cameraRender->MainCameraChanged();
        } else {
            Log::Error("The main camera already exists.");
        }
    }
    // Looks for "UICamera" under this object's parent, whether or not this is the main camera.
    // When no such child is found, the UI camera stored earlier stays.
    if (engine::Transform* parent = transform()->parent())
        if (engine::Transform* ui = parent->Find("UICamera"))
            CameraS().uiCamera = ui->gameObject()->GetComponent<engine::Camera>();
    // Values set before Prepare are kept: the parameters are created only when missing, and the
    // default shader is looked up only when none was chosen.
    if (!hidePlayerOccParams) hidePlayerOccParams = std::make_shared<HidePlayerOccParams>();
    if (!hidePlayerOccParams->shaderHideOccScene)
        hidePlayerOccParams->shaderHideOccScene =
            AssetsServices::Current().cameraRender->FindShader("Game/Scene/Standard/BlendAlpha");
}

void CameraManager::Initialize() {
    // The effect mappers map nothing in this system, so the chain starts empty.
}

// Switches the raw pointer and tells the previous controller it is released. Setting the current
// controller again does not release it, and null leaves the camera without one. The script owner
// is dropped unless it owns the very controller being set.
void CameraManager::SetController(CameraController* controller) {
    // Held while releasing: the old controller may be the last script reference.
    std::shared_ptr<CameraController> old = scriptController_;
    if (cameraController_ && cameraController_ != controller) cameraController_->OnReleased();
    cameraController_ = controller;
    if (controller) controller->Manager = this;
    if (!scriptController_ || scriptController_.get() != controller) scriptController_ = nullptr;
}

void CameraManager::SetController(std::shared_ptr<CameraController> controller) {
    // The raw overload runs first because it clears the former script owner; storing the new one
    // before it would lose the old reference too early. The parameter keeps the new controller
    // alive meanwhile.
    SetController(controller.get());
    scriptController_ = std::move(controller);
}

void CameraManager::SetRenderSetting(bool isRenderTex, float scale) {
    isRenderTex_ = isRenderTex;
    scale_ = scale;
}

engine::Ray CameraManager::ScreenPointToRay(engine::Vector3 position) const {
    engine::Camera* cam = Camera();
    if (!cam) return {};
    // Scales x and y from screen to render size and leaves z alone: with a scale of 0.5, the point
    // (800, 600) is looked up at (400, 300). Without a camera a default ray is returned.
    return cam->ScreenPointToRay(engine::Vector3(position.x * scale_, position.y * scale_, position.z));
}

// Takes no ownership: the caller must keep the effect alive until it is removed. Adding an effect
// twice does nothing, so DoInitialize runs once per stay in the list. The new effect sits last
// until the processor's next sort.
void CameraManager::AddImageEffect(ImageEffect* imageEffect) {
    ImageEffectProcessor* p = processor();
    if (!imageEffect || !p) return;
    auto& list = p->imageEffectList;
    if (std::find(list.begin(), list.end(), imageEffect) != list.end()) return;
    imageEffect->DoInitialize();
    list.push_back(imageEffect);
}

void CameraManager::AddImageEffect(std::shared_ptr<ImageEffect> imageEffect) {
    // Checked here as well as in the raw overload, so that no owner is stored for an effect that
    // cannot enter the list.
    if (!imageEffect || !processor()) return;
    if (std::find(scriptEffects_.begin(), scriptEffects_.end(), imageEffect) == scriptEffects_.end())
        scriptEffects_.push_back(imageEffect);
    AddImageEffect(imageEffect.get());
}

ImageEffect* CameraManager::GetImageEffect(const std::string& name) const {
    // Names need not be unique; the first match in the current list order wins, which after a sort
    // is the one with the lowest Priority.
    if (ImageEffectProcessor* p = processor())
        for (ImageEffect* e : p->imageEffectList)
            if (e->Name == name) return e;
    return nullptr;
}

bool CameraManager::RemoveImageEffect(ImageEffect* imageEffect) {
    ImageEffectProcessor* p = processor();
    if (!imageEffect || !p) return false;
    auto& list = p->imageEffectList;
    auto it = std::find(list.begin(), list.end(), imageEffect);
    if (it == list.end()) return false;
    // Taken off the list before DoShutdown, so a lookup made during the shutdown no longer finds
    // the effect.
    list.erase(it);
    imageEffect->DoShutdown();
    // Released last: the shutdown above may still use the effect.
    auto kept = std::find_if(scriptEffects_.begin(), scriptEffects_.end(),
                             [&](const std::shared_ptr<ImageEffect>& e) { return e.get() == imageEffect; });
    if (kept != scriptEffects_.end()) {
        // Moved into a local so that the slot is erased first and the reference is let go at the
        // end of this block, when scriptEffects_ is whole again.
        std::shared_ptr<ImageEffect> last = std::move(*kept);
        scriptEffects_.erase(kept);
    }
    return true;
}

bool CameraManager::RemoveImageEffect(const std::string& name) { return RemoveImageEffect(GetImageEffect(name)); }

// Shared by the offset and range setters; an unchanged value does not cause the pitch and zoom to
// be sent to the controller again.
void CameraManager::SetDirty(float& field, float v) {
    if (field == v) return;
    field = v;
    observeLocationDirty_ = true;
}

void CameraManager::SetObserveLocation(float v) {
    float c = std::clamp(v, 0.0f, 1.0f);
    // Compared before clamping: setting 1.7 twice marks the values dirty twice.
    if (v == observeLocation_) return;
    observeLocation_ = c;
    observeLocationDirty_ = true;
}

void CameraManager::UpdateObserveLocation() {
    // The flag stays raised while there is no controller, so values set early are applied once one
    // arrives.
    if (!observeLocationDirty_ || !cameraController_) return;
    observeLocation_ = std::clamp(observeLocation_, 0.0f, 1.0f);
    // The curve value is scaled by the range and then shifted: a curve value of 0.5 with range 40
    // and offset 10 gives a pitch of 30. Zoom works the same way, and the two getters below must
    // keep to the same formula.
    cameraController_->SetPitch(curveObservePitch.Evaluate(observeLocation_) * observePitchRange + observePitchOffset);
    cameraController_->SetZoom(curveObserveZoom.Evaluate(observeLocation_) * observeZoomRange + observeZoomOffset);
    observeLocationDirty_ = false;
}

float CameraManager::GetObserveLocationPitch() const {
    return observePitchOffset + curveObservePitch.Evaluate(observeLocation_) * observePitchRange;
}

float CameraManager::GetObserveLocationZoom() const {
    return observeZoomOffset + curveObserveZoom.Evaluate(observeLocation_) * observeZoomRange;
}

bool CameraManager::Driving() const {
    return App::IsInitialized() && cameraController_ && cameraController_->IsEnabled;
}

void CameraManager::Update() {
    if (!Driving()) return;
    // Applied before OnUpdating, so the controller works with this frame's pitch and zoom.
    UpdateObserveLocation();
    cameraController_->OnUpdating();
}

// A disabled controller gets OnReleased on every late update, not just once, so its implementation
// must bear repeated calls. An enabled one gets nothing while the app is not initialized.
void CameraManager::LateUpdate() {
    if (Driving()) cameraController_->OnLateUpdating();
    else if (cameraController_ && !cameraController_->IsEnabled) cameraController_->OnReleased();
}

void CameraManager::UpdateCameraPos() { LateUpdate(); }

// The wireframe flag is global to the engine, so it is set just for this camera's rendering and
// put back to false afterwards; otherwise it would carry over to whatever is drawn next.
void CameraManager::OnPreRender() { engine::GL::wireframe() = WireFrame; }
void CameraManager::OnPostRender() { engine::GL::wireframe() = false; }

void CameraManager::OnDestroy() {
    start_.Detach();
    if (cameraController_) {
        cameraController_->OnReleased();
        // The controller may outlive this manager, so its back pointer is cleared, after
        // OnReleased, which may still need it.
        cameraController_->Manager = nullptr;
    }
    if (engine::Camera* cam = Camera(); cam && cam->targetTexture) {
        // The target is handed back as a temporary, so a texture assigned to this camera must come
        // from GetTemporary.
        engine::RenderTexture::ReleaseTemporary(cam->targetTexture);
    }
    // Iterates over a copy, because a DoShutdown that adds or removes effects would otherwise
    // invalidate the loop.
    if (ImageEffectProcessor* p = processor())
        for (ImageEffect* e : std::vector<ImageEffect*>(p->imageEffectList)) e->DoShutdown();
}

VANTOR_DEFINE_TYPE(CameraManager, "CameraManager")
void CameraManager::Bind(engine::ClassBuilder<CameraManager>& b) {
    // The observe values are bound through their setters rather than as fields, so that a script's
    // change raises the dirty flag and reaches the controller.
    b.Field("WireFrame", &CameraManager::WireFrame)
        .Field("mainCamera", &CameraManager::mainCamera)
        .Property("Camera", &CameraManager::Camera)
        .Property("HidePlayerOccParams", &CameraManager::GetHidePlayerOccParams)
        .Property("ObserveLocation", &CameraManager::ObserveLocation, &CameraManager::SetObserveLocation)
        .Property("ObservePitchOffset", &CameraManager::ObservePitchOffset, &CameraManager::SetObservePitchOffset)
        .Property("ObservePitchRange", &CameraManager::ObservePitchRange, &CameraManager::SetObservePitchRange)
        .Property("ObserveZoomOffset", &CameraManager::ObserveZoomOffset, &CameraManager::SetObserveZoomOffset)
        .Property("ObserveZoomRange", &CameraManager::ObserveZoomRange, &CameraManager::SetObserveZoomRange)
        .Property(
            "Controller",
            // Only controllers held by a shared owner can be handed to scripts; others read as nil.
            [](CameraManager& m) -> std::shared_ptr<CameraController> {
                return m.Controller() ? m.Controller()->weak_from_this().lock() : nullptr;
            },
            [](CameraManager& m, std::shared_ptr<CameraController> c) { m.SetController(std::move(c)); })
        .Property(
            "TargetChange",
            [](CameraManager& m) -> std::function<void(engine::RenderTexture*)> {
                if (!m.TargetChange) return {};
                return [d = m.TargetChange](engine::RenderTexture* t) { d(t); };
            },
            [](CameraManager& m, std::function<void(engine::RenderTexture*)> f) {
                // Assigning replaces the whole delegate, including handlers set from elsewhere; an
                // empty function clears it.
                m.TargetChange = f ? CoreFoundation::Delegate<void(engine::RenderTexture*)>(std::move(f)) : nullptr;
            })
        .Method("SetRenderSetting", &CameraManager::SetRenderSetting)
        .Method("ScreenPointToRay", &CameraManager::ScreenPointToRay)
        .Method("AddImageEffect",
                [](CameraManager& m, std::shared_ptr<ImageEffect> e) { m.AddImageEffect(std::move(e)); })
        .Method("GetImageEffect",
                [](CameraManager& m, const std::string& n) -> std::shared_ptr<ImageEffect> {
                    ImageEffect* e = m.GetImageEffect(n);
                    // An effect added by raw pointer without a shared owner comes back as null
                    // here, though the native lookup finds it.
                    return e ? e->weak_from_this().lock() : nullptr;
                })
        .Method("RemoveImageEffect", [](CameraManager& m, const std::string& n) { return m.RemoveImageEffect(n); })
        .Method("RemoveImageEffect",
                [](CameraManager& m, std::shared_ptr<ImageEffect> e) { return m.RemoveImageEffect(e.get()); })
        .Method("UpdateObserveLocation", &CameraManager::UpdateObserveLocation)
        .Method("GetObserveLocationPitch", &CameraManager::GetObserveLocationPitch)
        .Method("GetObserveLocationZoom", &CameraManager::GetObserveLocationZoom)
        .Method("UpdateCameraPos", &CameraManager::UpdateCameraPos)
        .StaticProperty<engine::Object*>("Main", [] { return static_cast<engine::Object*>(CameraManager::Main()); })
        .StaticProperty<engine::Camera*>("MainCamera", [] { return CameraManager::MainCamera(); })
        .StaticProperty<engine::Camera*>("UICamera", [] { return CameraManager::UICamera(); });
}

}  // namespace vantor::assets
