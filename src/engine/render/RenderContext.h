#pragma once
#include <deque>
#include <span>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderDevice.h"

namespace vantor::engine {

class Camera;
class Light;
class Renderer;
class Shader;

struct ScriptableCullingParameters {
    Camera* camera = nullptr;
    int cullingMask = -1;
    Vector3 position;
    Plane planes[6];  // inward normals
};

class CullingResults {
public:
    std::vector<Renderer*> visibleRenderers;  // in the order culling met them
    std::vector<Vector3> visibleCenters;  // their world bounds' centres
    std::vector<Light*> visibleLights;
    Camera* camera = nullptr;
    Vector3 cameraPosition;
};

enum class SortingCriteria : uint8_t {
    None = 0,
    // By render queue, then shader and material (fewest state changes), then front to back.
    CommonOpaque = 1,
    // By render queue, then back to front.
    CommonTransparent = 2,
    // By shader and material only (fewest state changes; no queue or distance order).
    OptimizeStateChanges = 3,
};

struct DrawingSettings {
    static constexpr int kMaxPassNames = 8;
    int passNames[kMaxPassNames] = {};  // Shader::ShaderTagId, drawn in this order
    int passNameCount = 0;
    SortingCriteria sorting = SortingCriteria::CommonOpaque;
    bool enableInstancing = false;
    bool enableDynamicBatching = false;
    Material* overrideMaterial = nullptr;
    int overrideMaterialPass = 0;
    DrawingSettings() = default;
    DrawingSettings(int passName, SortingCriteria s) : sorting(s) { SetShaderPassName(0, passName); }
    void SetShaderPassName(int index, int passName);  // ArgumentError outside 0..kMaxPassNames-1
};

struct FilteringSettings {
    int renderQueueMin = 0, renderQueueMax = 5000;  // inclusive
    int layerMask = -1;
    static FilteringSettings Opaque() { return {0, 2500, -1}; }
    static FilteringSettings Transparent() { return {2501, 5000, -1}; }
};

// What a pipeline records a camera's frame into. Commands wait until Submit plays them into the
// frame trace (RenderDevice::trace). One context is reused frame after frame.
class ScriptableRenderContext {
public:
    // Culling parameters of the camera; false (and nothing filled) when the device refuses,
    // which tests inject with failCulling.
    bool TryGetCullingParameters(Camera* camera, ScriptableCullingParameters& out);
    static bool& failCulling();

    // Enabled renderers on active nodes whose layer is in the mask and whose bounds meet the
    // frustum; marks them visible (the frame's first cull clears the marks) and calls their
    // "will render" listeners.
    CullingResults& Cull(const ScriptableCullingParameters& p);

    // Binds the camera's target and makes it the camera of what follows.
    void SetupCameraProperties(Camera* camera);
    void DrawRenderers(const CullingResults& cull, const DrawingSettings& drawing, const FilteringSettings& filter);
    void DrawSkybox(Camera* camera);
    // Copies the buffer's commands; the buffer may be cleared or reused at once.
    void ExecuteCommandBuffer(const CommandBuffer& buffer);
    // Plays what was recorded into the frame trace, then forgets it. A command naming a temporary
    // that was never made throws InvalidOperationError; what was recorded is dropped then.
    void Submit();
    // Forgets what was recorded without playing it.
    void Discard();

    size_t pendingCount() const { return pending_.size(); }

private:
    using Command = CommandBuffer::Command;
    struct Bound {
        TraceTarget colors[CommandBuffer::kMaxColorTargets];
        int colorCount = 0;
        TraceTarget depth;
    };
    void Play();
    void Pin(const Command& c, int delta);
    TraceTarget Resolve(const RenderTargetIdentifier& id, const Camera* camera);
    RenderTexture* Temporary(int id) const;
    bool NamedLater(size_t from, int temporaryId) const;
    void Draw(const Command& c, TraceKind kind, const Camera* camera, const Bound& bound, int sampleDepth);

    std::vector<Command> pending_;
    // Copies of the executed buffers' per-draw values: a pooled buffer is reused before submit.
    std::deque<MaterialPropertyBlock> blocks_;
    size_t blocksUsed_ = 0;
    std::vector<Matrix4x4> matrices_;
    CullingResults cull_;
    struct SortItem {
        Renderer* renderer;
        Material* material;
        Shader* shader;
        int shaderId, materialId;  // the state sort's keys, read once
        int queue;
        float distance;
        uint32_t index;
    };
    std::vector<SortItem> sort_;
    std::vector<std::pair<int, RenderTexture*>> temporaries_;
    std::vector<int> released_;
};

}  // namespace vantor::engine
