/*
 * Keeps the shared list of enabled cameras, converts points between world, viewport and screen
 * space, and drives a camera's callbacks when no pipeline draws it. Enabling and disabling edit
 * the list that main() searches. The conversions build on each other: pixelRect gives the
 * viewport, the aspect and projection follow from it, and the view comes from the node or a custom
 * matrix. The current matrices are computed on each call, so a changed field or moved node counts
 * at once.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector4.h"
#include "engine/render/RenderPipeline.h"
#include "engine/script/LuaValueTypes.h"
#include "engine/render/RenderTexture.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {
struct CameraState {
    std::vector<Camera*> list;  // enabled cameras, in the order enabled
    SceneEvent<Camera*> preCull, preRender, postRender;
    // Drops the event listeners only; the list is left alone, since cameras take themselves out of
    // it in OnDisable or the destructor.
    void Clear() {  // listeners may be script callbacks
        preCull.Clear();
        preRender.Clear();
        postRender.Clear();
    }
};
StateSlot<CameraState> cameraState;
CameraState& CameraS() { return cameraState.Get("Cameras"); }
std::vector<Camera*>& CameraList() { return CameraS().list; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

VANTOR_STATE(kCameraState, "Cameras", cameraState);

SceneEvent<Camera*>& Camera::onPreCull() { return CameraS().preCull; }
SceneEvent<Camera*>& Camera::onPreRender() { return CameraS().preRender; }
SceneEvent<Camera*>& Camera::onPostRender() { return CameraS().postRender; }

// Erases again although OnDisable does so too, so that the list cannot keep a pointer to a
// destroyed camera.
Camera::~Camera() {
    if (CameraState* s = cameraState.TryGet()) std::erase(s->list, this);  // none: the list went first
}

// The search keeps a camera in the list once. A camera enabled again after OnDisable goes to the
// end, which can change the one main() returns.
void Camera::OnEnable() {
    if (std::find(CameraList().begin(), CameraList().end(), this) == CameraList().end()) CameraList().push_back(this);
}
void Camera::OnDisable() { std::erase(CameraList(), this); }

void Camera::AddCommandBuffer(CameraEvent, CommandBuffer* buffer) {
    if (buffer && std::find(beforeOpaque_.begin(), beforeOpaque_.end(), buffer) == beforeOpaque_.end())
        beforeOpaque_.push_back(buffer);
}
void Camera::RemoveCommandBuffer(CameraEvent, CommandBuffer* buffer) { std::erase(beforeOpaque_, buffer); }

// Hands out the live list: enabling or disabling a camera while looping over it invalidates the
// loop's iterators.
const std::vector<Camera*>& Camera::allCameras() { return CameraList(); }

Camera* Camera::main() {
    for (Camera* c : CameraList())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

// Clamps the edges rather than the size, so a part outside 0..1 is cut off, not shifted in:
// Rect(-0.5, 0, 1, 1) has x edges -0.5 and 0.5 and is stored as (0, 0, 0.5, 1).
void Camera::set_rect(Rect r) {
    float x0 = Clamp01(r.xMin()), y0 = Clamp01(r.yMin()), x1 = Clamp01(r.xMax()), y1 = Clamp01(r.yMax());
    rect_ = Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Camera::pixelRect() const {
    float w = targetTexture ? float(targetTexture->width()) : float(Screen::width());
    float h = targetTexture ? float(targetTexture->height()) : float(Screen::height());
    return Rect(rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h);
}

float Camera::aspect() const {
    if (aspect_ > 0) return aspect_;
    Rect p = pixelRect();
    return p.width > 0 && p.height > 0 ? p.width / p.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    // The half width is the half height times the aspect: size 5 at aspect 2 shows -10..10 by
    // -5..5.
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                                nearClipPlane, farClipPlane);
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

// Must stay the inverse of worldToCameraMatrix, as the conversions go out through one and back
// through the other; a custom view is therefore inverted here and the node ignored.
Matrix4x4 Camera::cameraToWorldMatrix() const {
    if (customView_) return view_.inverse();
    return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3(1, 1, 1));
}
Matrix4x4 Camera::worldToCameraMatrix() const {
    if (customView_) return view_;
    return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3(1, 1, 1)).inverse();
}
void Camera::set_worldToCameraMatrix(const Matrix4x4& view) {
    view_ = view;
    customView_ = true;
}

// With one record, previousViewProjection_ still holds its initial matrix, so the only recorded
// one is returned. After set-ups A, B and C the result is B, because C, the current one, is
// already recorded.
Matrix4x4 Camera::previousViewProjectionMatrix() const {
    if (viewProjectionRecords_ >= 2) return previousViewProjection_;
    if (viewProjectionRecords_ == 1) return lastViewProjection_;
    return projectionMatrix() * worldToCameraMatrix();
}

// The shift comes before the new value is stored, or both fields would hold the current matrix.
// Counting stops at 2, as higher counts change nothing.
void Camera::RecordViewProjection() {
    previousViewProjection_ = lastViewProjection_;
    lastViewProjection_ = projectionMatrix() * worldToCameraMatrix();
    if (viewProjectionRecords_ < 2) ++viewProjectionRecords_;
}

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(p);
    Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1);
    if (clip.w == 0) return Vector3(0.5f, 0.5f, view.z);  // on the camera's plane: no direction
    // The divided coordinates run -1..1 across the view and are remapped to 0..1, so 0.5 becomes
    // 0.75. z stays the view-space distance, which ViewportToWorldPoint needs to reverse this.
    return Vector3((clip.x / clip.w + 1) * 0.5f, (clip.y / clip.w + 1) * 0.5f, view.z);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 p) const {
    Rect r = pixelRect();
    return Vector3(r.width != 0 ? (p.x - r.x) / r.width : 0, r.height != 0 ? (p.y - r.y) / r.height : 0, p.z);
}

Vector3 Camera::ViewportToScreenPoint(Vector3 p) const {
    Rect r = pixelRect();
    return Vector3(r.x + p.x * r.width, r.y + p.y * r.height, p.z);
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

namespace {
// The point of normalised device coordinates (x, y, z) in the space `inv` maps clip space to.
Vector3 Unproject(const Matrix4x4& inv, float x, float y, float z) {
    Vector4 v = inv * Vector4(x, y, z, 1);
    return v.w != 0 ? Vector3(v.x / v.w, v.y / v.w, v.z / v.w) : Vector3(v.x, v.y, v.z);
}
}  // namespace

Ray Camera::ViewportPointToRay(Vector3 p) const {
    Matrix4x4 inv = projectionMatrix().inverse();
    float x = p.x * 2 - 1, y = p.y * 2 - 1;
    // Clip z -1 and 1 lie on the near and far planes. Building the ray from two points serves both
    // projections: perspective rays spread out, orthographic ones stay parallel.
    Vector3 nearView = Unproject(inv, x, y, -1), farView = Unproject(inv, x, y, 1);
    Matrix4x4 toWorld = cameraToWorldMatrix();
    Vector3 origin = toWorld.MultiplyPoint3x4(nearView);
    return Ray(origin, toWorld.MultiplyPoint3x4(farView) - origin);
}

Vector3 Camera::ViewportToWorldPoint(Vector3 p) const {
    Matrix4x4 inv = projectionMatrix().inverse();
    float x = p.x * 2 - 1, y = p.y * 2 - 1;
    Vector3 nearView = Unproject(inv, x, y, -1), farView = Unproject(inv, x, y, 1);
    // Along the view ray to the plane z_view = p.z.
    float dz = farView.z - nearView.z;
    // View z changes linearly along the ray, so t is the fraction of the way from near to far:
    // with planes at 0.3 and 1000, p.z = 10 gives 9.7 / 999.7, about 0.0097. A z outside the
    // planes extrapolates along the same line.
    float t = dz != 0 ? (p.z - nearView.z) / dz : 0;
    return cameraToWorldMatrix().MultiplyPoint3x4(nearView + (farView - nearView) * t);
}

void Camera::Listeners(std::vector<CameraRenderListener*>& out) const {
    out.clear();
    std::vector<Component*> comps;
    gameObject()->GetComponents(Component::StaticType(), comps);
    for (Component* c : comps) {
        auto* l = dynamic_cast<CameraRenderListener*>(c);
        if (!l) continue;
        auto* b = dynamic_cast<Behaviour*>(c);
        // A listener that is not a Behaviour has no enabled flag to test here and is always
        // included.
        if (b && !b->enabled()) continue;
        out.push_back(l);
    }
}

void Camera::CopyFrom(const Camera* other) {
    if (!other || other == this) return;
    fieldOfView = other->fieldOfView;
    nearClipPlane = other->nearClipPlane;
    farClipPlane = other->farClipPlane;
    orthographic = other->orthographic;
    orthographicSize = other->orthographicSize;
    depth = other->depth;
    cullingMask = other->cullingMask;
    clearFlags = other->clearFlags;
    backgroundColor = other->backgroundColor;
    targetTexture = other->targetTexture;
    cameraType = other->cameraType;
    forceIntoRenderTexture = other->forceIntoRenderTexture;
    rect_ = other->rect_;
    // Copied raw: a source without an explicit aspect leaves this camera deriving its own from the
    // viewport. Command buffers and recorded view-projections are not taken over.
    aspect_ = other->aspect_;
}

void Camera::Render() {
    if (RenderPipelineManager::RenderCamera(this)) return;  // the installed pipeline draws it
    std::vector<CameraRenderListener*> ls;
    onPreCull().Invoke(this);
    // The listeners are gathered anew before each phase because callbacks may enable or disable
    // components, and the next phase has to see that.
    Listeners(ls);
    for (auto* l : ls) l->OnPreCull();
    onPreRender().Invoke(this);
    Listeners(ls);
    for (auto* l : ls) l->OnPreRender();
    Listeners(ls);
    if (!ls.empty()) {
        Rect r = pixelRect();
        // An empty viewport still gets a 1x1 texture. It is released right after the loop, so a
        // listener must not keep src.
        RenderTexture* src = RenderTexture::GetTemporary(std::max(1, int(r.width)), std::max(1, int(r.height)), 24);
        for (auto* l : ls)
            if (l->OnRenderImage(src, targetTexture)) break;
        RenderTexture::ReleaseTemporary(src);
    }
    Listeners(ls);
    for (auto* l : ls) l->OnPostRender();
    onPostRender().Invoke(this);
}

VANTOR_DEFINE_TYPE(Camera, "Camera")
void Camera::Bind(ClassBuilder<Camera>& b) {
    // Properties given only a getter, such as pixelRect and projectionMatrix, are registered
    // without a setter; their values derive from other fields.
    b.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("cameraType", &Camera::cameraType)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("targetTexture", &Camera::targetTexture)
        .Field("forceIntoRenderTexture", &Camera::forceIntoRenderTexture)
        .Method("CopyFrom", &Camera::CopyFrom)
        .Property("rect", &Camera::rect, &Camera::set_rect)
        .Property("pixelRect", &Camera::pixelRect)
        .Property("pixelWidth", &Camera::pixelWidth)
        .Property("pixelHeight", &Camera::pixelHeight)
        .Property("aspect", &Camera::aspect, &Camera::set_aspect)
        .Method("ResetAspect", &Camera::ResetAspect)
        .Property("projectionMatrix", &Camera::projectionMatrix)
        .Property("worldToCameraMatrix", &Camera::worldToCameraMatrix, &Camera::set_worldToCameraMatrix)
        .Method("ResetWorldToCameraMatrix", &Camera::ResetWorldToCameraMatrix)
        .Property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix)
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
        .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("Render", &Camera::Render)
        .StaticProperty<Camera*>("main", [] { return Camera::main(); })
        .StaticProperty<int>("allCamerasCount", [] { return Camera::allCamerasCount(); });
}

}  // namespace vantor::engine
