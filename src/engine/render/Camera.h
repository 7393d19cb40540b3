#pragma once
#include <functional>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneManager.h"

namespace vantor::engine {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
// What a camera is for: the game's own cameras, or (flags only; the headless player has no
// editor) the editor's scene view and previews.
enum class CameraType { Game = 1, SceneView = 2, Preview = 4 };
// Points of a camera's rendering where attached command buffers run.
enum class CameraEvent { BeforeForwardOpaque = 0 };

class CommandBuffer;

// Components on a camera's node that take part in its rendering derive from this as well; they are
// called while they are enabled (see Camera::Render).
class CameraRenderListener {
public:
    virtual ~CameraRenderListener() = default;
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    // Return false when the listener does not process images (the image then passes unchanged).
    virtual bool OnRenderImage(RenderTexture* /*src*/, RenderTexture* /*dst*/) { return false; }
};

// A view into the scene. Projection and viewport math follow docs/engine-math.md: the camera looks
// down its node's +Z, clip z runs -1 (near) .. +1 (far), viewport and screen start bottom left.
// The viewport is `rect` (0..1) of the screen, or of the target texture when one is set.
class Camera final : public Behaviour {
    VANTOR_OBJECT(Camera, Behaviour)
public:
    Camera() = default;
    ~Camera() override;

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height
    float depth = 0;  // render order: lower first
    int cullingMask = -1;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0};
    RenderTexture* targetTexture = nullptr;  // not owned
    CameraType cameraType = CameraType::Game;
    // Always draw through an intermediate texture, even without a target (the pipeline treats it
    // as an off-screen view).
    bool forceIntoRenderTexture = false;

    // Takes the other camera's projection, clear, culling, depth, viewport and target (not its
    // node's placement, nor a custom view); null is ignored.
    void CopyFrom(const Camera* other);

    Rect rect() const { return rect_; }
    void set_rect(Rect r);  // clamped to 0..1
    Rect pixelRect() const;
    int pixelWidth() const { return int(pixelRect().width); }
    int pixelHeight() const { return int(pixelRect().height); }

    // The viewport's width over height (1 for an empty viewport) unless set explicitly.
    float aspect() const;
    void set_aspect(float a) { aspect_ = a; }
    void ResetAspect() { aspect_ = 0; }

    Matrix4x4 projectionMatrix() const;
    // The inverse of the node's position and rotation (scale does not affect the view), unless a
    // view was set; culling, the trace and the point conversions all use this one.
    Matrix4x4 worldToCameraMatrix() const;
    void set_worldToCameraMatrix(const Matrix4x4& view);
    // Back to the view of the node's placement.
    void ResetWorldToCameraMatrix() { customView_ = false; }
    bool hasCustomView() const { return customView_; }
    Matrix4x4 cameraToWorldMatrix() const;
    // The view-projection this camera had when it was set up for its previous render (its current
    // one before any render); the render context records it at each set-up.
    Matrix4x4 previousViewProjectionMatrix() const;
    void RecordViewProjection();

    // z of the results is the distance in front of the camera along its forward axis.
    Vector3 WorldToViewportPoint(Vector3 p) const;
    Vector3 WorldToScreenPoint(Vector3 p) const;
    Vector3 ScreenToViewportPoint(Vector3 p) const;
    Vector3 ViewportToScreenPoint(Vector3 p) const;
    // A viewport/screen z is a distance in front of the camera.
    Vector3 ViewportToWorldPoint(Vector3 p) const;
    Vector3 ScreenToWorldPoint(Vector3 p) const { return ViewportToWorldPoint(ScreenToViewportPoint(p)); }
    // The ray starts on the near plane; z of the point is ignored.
    Ray ViewportPointToRay(Vector3 p) const;
    Ray ScreenPointToRay(Vector3 p) const { return ViewportPointToRay(ScreenToViewportPoint(p)); }

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // Enabled cameras on active nodes, in the order they were enabled.
    static const std::vector<Camera*>& allCameras();
    static int allCamerasCount() { return int(allCameras().size()); }

    // With a render pipeline installed, the pipeline renders this camera alone (enabled or not).
    // Without one, a headless render of this camera: onPreCull, the node's listeners' OnPreCull, onPreRender,
    // their OnPreRender, the image pass (the first listener that processes images gets a temporary
    // source of the viewport's size and the target texture, or null for the screen), their
    // OnPostRender, onPostRender.
    void Render();
    static SceneEvent<Camera*>& onPreCull();
    static SceneEvent<Camera*>& onPreRender();
    static SceneEvent<Camera*>& onPostRender();

    // Command buffers the pipeline runs at a point of this camera's rendering, in the order they
    // were added. Not owned: whoever attaches a buffer removes it before dropping it. Adding one
    // already there does nothing.
    void AddCommandBuffer(CameraEvent evt, CommandBuffer* buffer);
    void RemoveCommandBuffer(CameraEvent evt, CommandBuffer* buffer);
    const std::vector<CommandBuffer*>& GetCommandBuffers(CameraEvent) const { return beforeOpaque_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Listeners(std::vector<CameraRenderListener*>& out) const;
    Rect rect_{0, 0, 1, 1};
    float aspect_ = 0;  // 0: from the viewport
    bool customView_ = false;
    Matrix4x4 view_;
    Matrix4x4 lastViewProjection_, previousViewProjection_;
    int viewProjectionRecords_ = 0;
    std::vector<CommandBuffer*> beforeOpaque_;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::CameraClearFlags, "CameraClearFlags",
                 {{"Skybox", vantor::engine::CameraClearFlags::Skybox},
                  {"SolidColor", vantor::engine::CameraClearFlags::SolidColor},
                  {"Depth", vantor::engine::CameraClearFlags::Depth},
                  {"Nothing", vantor::engine::CameraClearFlags::Nothing}})
VANTOR_ENUM_TYPE(vantor::engine::CameraType, "CameraType",
                 {{"Game", vantor::engine::CameraType::Game},
                  {"SceneView", vantor::engine::CameraType::SceneView},
                  {"Preview", vantor::engine::CameraType::Preview}})
