/*
 * Draws a 3D model inside a UI image: a disabled camera shared through the state slot is moved to
 * the bound model, renders into the texture this image holds, and goes back to where it was.
 * OnEnable gets the texture, poses the model and draws once; LateUpdate then follows size changes
 * and redraws on every frame or at an interval. OnDisable and OnDestroy give the texture back.
 * Drag and click events are passed on to script callbacks, and the bindings at the end expose all
 * this to scripts.
 */
#include "ui/hud/UIObjectImage.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "assets/CameraManager.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/script/LuaRef.h"
#include "engine/ui/RectTransform.h"
#include "framework/log/Log.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/RenderPipelineCore.h"

namespace vantor::ui {

using engine::Camera;
using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector3;

namespace {
// Shared by the images rather than held by one: the camera, its transform and an observe point
// below it, plus the switch that makes LateUpdate draw on every frame. The switch starts on, so an
// image's updateInterval matters only once it is turned off.
struct ObjectImageState {
    Ref<Camera> camera;
    Ref<Transform> cameraTransform, observeTransform;
    bool alwaysRenderFrame = true;
};
engine::StateSlot<ObjectImageState> objectImageState;
ObjectImageState& ObjectImageS() { return objectImageState.Get("UIObjectImage"); }

// Looks at direct children only and returns the first match; a null parent gives null, so callers
// can pass on a failed lookup unchecked.
Transform* ChildNamed(Transform* parent, std::string_view name) {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (Transform* c = parent->GetChild(i); c->gameObject()->name() == name) return c;
    return nullptr;
}

// The camera manager's choice wins; the engine's main camera is the fallback, and the result can
// still be null.
Camera* MainCamera() {
    if (Camera* c = assets::CameraManager::MainCamera()) return c;
    return Camera::main();
}

// Fills all three refs together. A "UIObjectCamera" node found directly below the main camera is
// used with the settings it already has; otherwise a new node is made beside the main camera,
// under the same parent.
void MakeSharedCamera(ObjectImageState& s) {
    Camera* main = MainCamera();
    Transform* mainNode = main ? main->transform() : nullptr;
    Camera* cam = nullptr;
    if (Transform* found = ChildNamed(mainNode, "UIObjectCamera")) {
        cam = found->gameObject()->GetComponent<Camera>();
        if (!cam) cam = found->gameObject()->AddComponent<Camera>();
    } else {
        GameObject* node = GameObject::Create("UIObjectCamera");
        if (mainNode && mainNode->parent()) node->transform()->SetParent(mainNode->parent(), false);
        cam = node->AddComponent<Camera>();
        cam->CopyFrom(main);
        node->transform()->set_localPosition({0, 1000, 0});
        node->transform()->set_localScale({1, 1, 1});
        node->transform()->set_localRotation(engine::Quaternion::identity());
        // Set after CopyFrom so that these values replace the ones copied from the main camera.
        // The clear colour has zero alpha, so texture areas the model doesn't cover stay
        // transparent.
        cam->clearFlags = engine::CameraClearFlags::SolidColor;
        cam->backgroundColor = engine::Color(0, 0, 0, 0);
        cam->forceIntoRenderTexture = true;
        cam->targetTexture = nullptr;
        cam->nearClipPlane = 0.1f;
        cam->farClipPlane = 100;
    }
    Transform* node = cam->transform();
    Transform* observe = ChildNamed(node, "ObservePoint");
    if (!observe) {
        observe = GameObject::Create("ObservePoint")->transform();
        observe->SetParent(node, false);
        observe->set_localPosition({});
        observe->set_localScale({1, 1, 1});
        observe->set_localRotation(engine::Quaternion::identity());
    }
    cam->set_enabled(false);  // renders only when an image asks
    s.camera = Ref<Camera>(cam);
    s.cameraTransform = Ref<Transform>(node);
    s.observeTransform = Ref<Transform>(observe);
}

// Script functions reach bindings as callables; only a script's own function is kept.
engine::LuaFunctionPtr ScriptFunction(const engine::CallablePtr& c, const char* what) {
    if (!c) return nullptr;
    auto cb = std::dynamic_pointer_cast<engine::LuaCallback>(c);
    if (!cb) throw ArgumentError(std::string("UIObjectImage.") + what + " wants a script function");
    return cb->func();
}

// Builds the camera on first use and again whenever one of the three refs is empty, so callers
// needn't check for a camera that has gone.
ObjectImageState& SharedCamera() {
    ObjectImageState& s = ObjectImageS();
    if (!s.camera || !s.cameraTransform || !s.observeTransform) MakeSharedCamera(s);
    return s;
}
}  // namespace

VANTOR_STATE(kObjectImageState, "UIObjectImage", objectImageState);

UIObjectImage::~UIObjectImage() = default;

// Reading any of these three creates the shared camera if there is none yet.
Camera* UIObjectImage::camera() { return SharedCamera().camera.get(); }
Transform* UIObjectImage::cameraTransform() { return SharedCamera().cameraTransform.get(); }
Transform* UIObjectImage::observeTransform() { return SharedCamera().observeTransform.get(); }
bool UIObjectImage::AlwaysRenderFrame() { return ObjectImageS().alwaysRenderFrame; }
void UIObjectImage::set_AlwaysRenderFrame(bool on) { ObjectImageS().alwaysRenderFrame = on; }

// Turns the new model to offsetAngles at once; a null unbinds, after which only a forced Render
// draws.
void UIObjectImage::set_BindTransform(Transform* t) {
    bindTransform_ = Ref<Transform>(t);
    if (t) t->set_localEulerAngles(offsetAngles);
}

// Without a texture nothing is drawn. Without a model, force still draws from the camera's home
// position, which fills a fresh texture with a defined picture.
void UIObjectImage::Render(bool force) {
    Transform* model = bindTransform_.get();
    engine::RenderTexture* target = rtMain_.get();
    if (!target || (!model && !force)) return;
    ObjectImageState& s = SharedCamera();
    Camera* cam = s.camera.get();
    Transform* node = s.cameraTransform.get();
    // Saved before the move because the camera is shared: both exits put it back, so one image's
    // model position doesn't carry over to the next render.
    Vector3 home = node->position();
    // The offset is subtracted: a model at (0, 1000, 5) with offset (0, 0, 5) puts the camera at
    // (0, 1000, 0), five units in front of it along z.
    if (model) node->set_position(model->position() - offsetPosition);
    cam->targetTexture = target;
    cam->orthographic = cameraOrthographic;
    cam->orthographicSize = cameraOrthographicSize;
    cam->fieldOfView = cameraFieldOfView;
    render::PostProcessEffect* lut = nullptr;
    bool lutWasOn = false;
    // Unless allocScreenLutify is set, the screen's lut effect is switched off for this one
    // render. Its previous state is remembered, as it may have been off already. The lookup is
    // repeated until it finds the effect, then the ref is reused.
    if (!allocScreenLutify) {
        if (!screenLutify_)
            if (render::PostProcessCore* host = render::PostProcessCore::Instance())
                screenLutify_ = Ref<render::ScreenLutify>(host->GetEffect<render::ScreenLutify>(false));
        lut = screenLutify_.get();
        if (lut) {
            lutWasOn = lut->Enabled();
            lut->SetEnabled(false);
        }
    }
    try {
        cam->Render();
    } catch (...) {
        // The same restoring as on the normal path; without it a failed render would leave the
        // effect off and the shared camera displaced for everyone else.
        if (lut) lut->SetEnabled(lutWasOn);
        cam->targetTexture = nullptr;
        node->set_position(home);
        throw;
    }
    if (lut) lut->SetEnabled(lutWasOn);
    // The camera holds no pointer to a texture it does not own between renders.
    cam->targetTexture = nullptr;
    node->set_position(home);
    // Runs after the draw, so changed angles or scale show in the next render. It also overwrites
    // any rotation or scale that other code gave the model.
    if (model) ApplyOffsets();
}

void UIObjectImage::ApplyOffsets() {
    if (Transform* model = bindTransform_.get()) {
        model->set_localScale(offsetScale);
        model->set_localEulerAngles(offsetAngles);
    }
}

// Keeps the texture at the rect's size in whole units, fractions cut off: 256.9 by 128.5 gives 256
// by 128, and a change from 256.2 to 256.9 keeps the current texture. An empty rect leaves things
// as they are.
void UIObjectImage::SizeTexture() {
    engine::RectTransform* rt = rectTransform();
    if (!rt) return;
    engine::Rect r = rt->rect();
    int w = int(r.width), h = int(r.height);
    if (w <= 0 || h <= 0) return;
    if (engine::RenderTexture* cur = rtMain_.get(); cur && cur->width() == w && cur->height() == h) return;
    ReleaseTexture();
    engine::RenderTexture* next =
        render::RenderPipelineCore::AllocRenderTexture(w, h, engine::RenderTextureFormat::Default);
    // The old texture is already released here, so a failed allocation leaves the black texture
    // showing, and the next LateUpdate tries again.
    if (!next) return;
    next->set_name("UIObjectImage");
    rtMain_ = Ref<engine::RenderTexture>(next);
    set_texture(next);
}

// Can be called repeatedly, as when OnDestroy follows OnDisable: the emptied ref keeps the texture
// from being released twice. The black texture replaces it so the image doesn't go on showing one
// it has given back.
void UIObjectImage::ReleaseTexture() {
    if (engine::RenderTexture* cur = rtMain_.get()) render::RenderPipelineCore::ReleaseRenderTexture(cur);
    rtMain_ = {};
    set_texture(engine::Graphic::blackTexture());
}

void UIObjectImage::Start() { Render(true); }

void UIObjectImage::OnEnable() {
    RawImage::OnEnable();
    // Zero makes the interval count as elapsed, so the first LateUpdate draws whatever
    // updateInterval is.
    updateDelta = 0;
    SizeTexture();
    ApplyOffsets();
    Render(true);
}

void UIObjectImage::OnDisable() {
    ReleaseTexture();
    updateDelta = 0;
    RawImage::OnDisable();
}

void UIObjectImage::OnDestroy() {
    ReleaseTexture();
    RawImage::OnDestroy();
}

void UIObjectImage::LateUpdate() {
    SizeTexture();
    // Counts down to the next draw. With updateInterval 0.1 and frames of 0.04 s it goes 0.06,
    // 0.02, -0.02 and draws on the third frame; the overshoot is dropped, not carried over.
    updateDelta -= engine::Time::deltaTime();
    if (ObjectImageS().alwaysRenderFrame || updateDelta <= 0) {
        Render(false);
        updateDelta = updateInterval;
    }
}

void UIObjectImage::SetDragCallback(engine::LuaFunctionPtr callback, engine::LuaTablePtr param) {
    luaDragCallback = std::move(callback);
    luaDragCallbackParam = std::move(param);
}

void UIObjectImage::SetClickCallback(engine::LuaFunctionPtr callback, engine::LuaTablePtr param) {
    luaClickCallback = std::move(callback);
    luaClickCallbackParam = std::move(param);
}

void UIObjectImage::OnDrag(engine::PointerEventData& e) { Call(luaDragCallback, luaDragCallbackParam, e, "drag"); }
void UIObjectImage::OnPointerClick(engine::PointerEventData& e) {
    Call(luaClickCallback, luaClickCallbackParam, e, "click");
}

// Calls the script as fn(param, event), or fn(event) when param is null or no longer alive. A
// missing or dead function is ignored.
void UIObjectImage::Call(const engine::LuaFunctionPtr& fn, const engine::LuaTablePtr& param,
                         engine::PointerEventData& e, const char* what) {
    if (!fn || !fn->IsAlive()) return;
    // Scripts keep the event they are handed: share the live one when it is shared, else a copy.
    std::shared_ptr<engine::PointerEventData> event =
        std::static_pointer_cast<engine::PointerEventData>(e.weak_from_this().lock());
    if (!event) event = std::make_shared<engine::PointerEventData>(e);
    std::vector<engine::Variant> args;
    if (param && param->IsAlive()) args.push_back(engine::VariantTraits<engine::LuaTablePtr>::To(param));
    args.push_back(engine::VariantTraits<std::shared_ptr<engine::PointerEventData>>::To(event));
    try {
        fn->Call(args);
    } catch (const std::exception& ex) {
        // A script error is logged and ends here, so it doesn't break the event dispatch that led
        // to this call.
        CoreFoundation::Log::Error(std::string("UIObjectImage: the ") + what + " callback failed: " + ex.what());
    }
}

VANTOR_DEFINE_TYPE(UIObjectImage, "UIObjectImage")
void UIObjectImage::Bind(engine::ClassBuilder<UIObjectImage>& b) {
    using U = UIObjectImage;
    // The lower-case fields and the capitalised properties reach the same members. Their setters
    // only store the value; Render and ApplyOffsets pick it up later.
    b.Field("offsetPosition", &U::offsetPosition)
        .Field("offsetScale", &U::offsetScale)
        .Field("offsetAngles", &U::offsetAngles)
        .Field("cameraOrthographic", &U::cameraOrthographic)
        .Field("cameraOrthographicSize", &U::cameraOrthographicSize)
        .Field("cameraFieldOfView", &U::cameraFieldOfView)
        .Field("allocScreenLutify", &U::allocScreenLutify)
        .Field("updateInterval", &U::updateInterval)
        .Field("updateDelta", &U::updateDelta, engine::PropNone)
        .Property("rtMain", &U::rtMain)
        .Method("Render", &U::Render)
        .Property("BindTransform", &U::BindTransform, &U::set_BindTransform)
        .Property(
            "OffsetPosition", [](const U& u) { return u.offsetPosition; },
            [](U& u, Vector3 v) { u.offsetPosition = v; })
        .Property(
            "OffsetScale", [](const U& u) { return u.offsetScale; }, [](U& u, Vector3 v) { u.offsetScale = v; })
        .Property(
            "OffsetAngles", [](const U& u) { return u.offsetAngles; }, [](U& u, Vector3 v) { u.offsetAngles = v; })
        .Property(
            "CameraOrthographic", [](const U& u) { return u.cameraOrthographic; },
            [](U& u, bool v) { u.cameraOrthographic = v; })
        .Property(
            "CameraOrthographicSize", [](const U& u) { return u.cameraOrthographicSize; },
            [](U& u, float v) { u.cameraOrthographicSize = v; })
        .Property(
            "CameraFieldOfView", [](const U& u) { return u.cameraFieldOfView; },
            [](U& u, float v) { u.cameraFieldOfView = v; })
        .Property(
            "AllocScreenLutify", [](const U& u) { return u.allocScreenLutify; },
            [](U& u, bool v) { u.allocScreenLutify = v; })
        .Property(
            "UpdateInterval", [](const U& u) { return u.updateInterval; }, [](U& u, float v) { u.updateInterval = v; })
        .StaticProperty<bool>(
            "AlwaysRenderFrame", [] { return U::AlwaysRenderFrame(); }, [](bool on) { U::set_AlwaysRenderFrame(on); })
        .StaticProperty<Camera*>("camera", [] { return U::camera(); })
        .StaticProperty<Transform*>("cameraTransform", [] { return U::cameraTransform(); })
        .StaticProperty<Transform*>("observeTransform", [] { return U::observeTransform(); })
        .Method("SetDragCallback",
                [](U& u, engine::CallablePtr fn, engine::LuaTablePtr param) {
                    // A null function clears the callback, while a callable that isn't a script
                    // function throws before the stored one is touched.
                    u.SetDragCallback(ScriptFunction(fn, "SetDragCallback"), std::move(param));
                })
        .Method("SetClickCallback",
                [](U& u, engine::CallablePtr fn, engine::LuaTablePtr param) {
                    u.SetClickCallback(ScriptFunction(fn, "SetClickCallback"), std::move(param));
                })
        .Method("OnDrag",
                [](U& u, std::shared_ptr<engine::PointerEventData> e) {
                    if (e) u.OnDrag(*e);
                })
        .Method("OnPointerClick", [](U& u, std::shared_ptr<engine::PointerEventData> e) {
            if (e) u.OnPointerClick(*e);
        });
}

}  // namespace vantor::ui
