#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/RenderSettings.h"
#include "engine/math/Vector3.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace vantor::engine {

class Camera;
class Material;
class Mesh;
class Renderer;

// A bound target as the trace shows it: the texture's instance id (0 for the screen), size, format.
struct TraceTarget {
    int id = 0;
    int width = 0, height = 0;
    RenderTextureFormat format = RenderTextureFormat::Default;
    const RenderTexture* texture = nullptr;  // null for the screen
    friend bool operator==(const TraceTarget& a, const TraceTarget& b) { return a.id == b.id; }
};

enum class TraceKind : uint8_t {
    SetupCamera,
    SetTarget,
    Clear,
    Blit,
    DrawMesh,
    DrawMeshInstanced,
    DrawRenderer,
    DrawSkybox,
    GetTemporary,
    ReleaseTemporary,
    SetGlobalTexture,
    BeginSample,
    EndSample,
};

// One played command or draw of a submitted context.
struct TraceRecord {
    TraceKind kind = TraceKind::SetTarget;
    const Camera* camera = nullptr;
    int bufferName = 0;  // RenderDevice::Name id; 0 for what the context itself recorded
    TraceTarget colors[4];
    int colorCount = 0;
    TraceTarget depth;
    bool clearColor = false, clearDepth = false;
    Color clearColorValue{0, 0, 0, 0};
    const Shader* shader = nullptr;
    const Material* material = nullptr;
    const Renderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    int pass = -1;  // pass index in the shader
    int passName = 0;  // Shader::ShaderTagId
    TraceTarget source;  // blits, global textures
    int propertyId = 0;  // global textures
    int instanceCount = 0;
    int sampleDepth = 0;  // profiling samples open around this record
    int sampleName = 0;  // RenderDevice::Name id of a sample
    uint32_t keywordOffset = 0, keywordCount = 0;
    uint32_t valueOffset = 0, valueCount = 0;
    // SetupCamera: the camera's view and background colour when it was set up, and the scene's fog.
    Matrix4x4 view;
    Color background{0, 0, 0, 0};
    FogSettings fog;
    Matrix4x4 matrix;  // the draw's object-to-world matrix (mesh and renderer draws)
    uint32_t pointOffset = 0, pointCount = 0;  // a line renderer's positions (FrameTrace::Points)
    bool isDraw() const {
        return kind == TraceKind::DrawMesh || kind == TraceKind::DrawMeshInstanced || kind == TraceKind::DrawRenderer ||
               kind == TraceKind::Blit;
    }
};

// One vertex of a UI draw: its screen position in pixels (bottom left origin), colour and UV.
struct TraceUiVertex {
    Vector2 screen;
    Color32 color;
    Vector2 uv;
};

// One UI graphic as the canvas pass drew it (before the cameras), canvas by canvas in drawing
// order and, inside a canvas, in hierarchy order. Culled graphics are listed too, flagged.
struct TraceUiDraw {
    const Object* canvas = nullptr;  // the root (or override-sorting) canvas
    const Object* graphic = nullptr;
    const Material* material = nullptr;
    const Texture* texture = nullptr;
    uint32_t vertexOffset = 0, vertexCount = 0;  // quads of four vertices
    Rect clipRect;  // in the canvas's local space
    bool clipping = false;
    bool culled = false;
};

// What a target shows: its last clear and the records drawn into it since (blits copy the source's).
struct TargetContent {
    int targetId = 0;
    bool cleared = false;
    Color clearColor{0, 0, 0, 0};
    std::vector<uint32_t> records;
};

// Everything submitted during one frame (on-demand camera renders included). Storage is reused
// from frame to frame, so a steady frame allocates nothing.
class FrameTrace {
public:
    std::span<const TraceRecord> records() const { return records_; }
    int frame() const { return frame_; }
    std::span<const int> Keywords(const TraceRecord& r) const {
        return std::span<const int>(keywords_).subspan(r.keywordOffset, r.keywordCount);
    }
    bool HasKeyword(const TraceRecord& r, std::string_view keyword) const;
    std::span<const Vector3> Points(const TraceRecord& r) const {
        return std::span<const Vector3>(points_).subspan(r.pointOffset, r.pointCount);
    }
    // The value a draw saw for a property: its block's, else its material's, else the global one.
    const ShaderValue* Value(const TraceRecord& r, int propertyId) const;
    std::span<const float> Array(const ShaderValue& v) const {
        return std::span<const float>(floats_).subspan(v.arrayOffset, v.arrayLength);
    }
    // What a render texture (null: the screen) shows now; null when nothing touched it this frame.
    const TargetContent* Shows(const RenderTexture* target) const;
    // Records of one kind, or the draws, in order (a reused list).
    std::vector<const TraceRecord*> Draws() const;

    std::span<const TraceUiDraw> uiDraws() const { return uiDraws_; }
    std::span<const TraceUiVertex> UiVertices(const TraceUiDraw& d) const {
        return std::span<const TraceUiVertex>(uiVertices_).subspan(d.vertexOffset, d.vertexCount);
    }

    // Recording side (the render context).
    void BeginIfNewFrame();
    uint32_t Add(const TraceRecord& r);
    TraceRecord& Back() { return records_.back(); }
    void AddKeywords(TraceRecord& r, std::span<const int> a, std::span<const int> b);
    void AddValues(TraceRecord& r, const ShaderValues* const* layers, int layerCount);
    void AddPoints(TraceRecord& r, std::span<const Vector3> points);
    TargetContent& Content(const TraceTarget& t);
    void Clear();
    // Drops the UI draws (the canvas pass lists them anew each time it runs).
    void ClearUi() {
        uiDraws_.clear();
        uiVertices_.clear();
    }
    // Adds a UI draw and answers its vertex storage (vertexCount entries, valid until the next add).
    TraceUiVertex* AddUiDraw(const TraceUiDraw& d, uint32_t vertexCount);

private:
    int frame_ = -1;
    std::vector<TraceRecord> records_;
    std::vector<int> keywords_;
    std::vector<ShaderValue> values_;
    std::vector<float> floats_;
    std::vector<Vector3> points_;
    std::vector<TargetContent> contents_;
    std::vector<TraceUiDraw> uiDraws_;
    std::vector<TraceUiVertex> uiVertices_;  // entries stay; unused ones are marked by targetId -1
};

// The recording device: the frame trace, the counters and the capabilities tests pose as.
class RenderDevice {
public:
    struct Counters {
        int64_t targetsMade = 0;  // render textures created
        int64_t targetsReleased = 0;  // temporaries given back
        int64_t targetsLive = 0;  // render textures alive
        int64_t draws = 0;  // draws submitted since the reset
        int drawsThisFrame = 0;
        // Materials and meshes constructed and destroyed (files, renderers' own copies, bakes).
        int64_t materialsMade = 0;
        int64_t materialsDestroyed = 0;
        int64_t meshesMade = 0;
        int64_t meshesDestroyed = 0;
        int64_t materialsLive() const { return materialsMade - materialsDestroyed; }
        int64_t meshesLive() const { return meshesMade - meshesDestroyed; }
    };
    struct Capabilities {
        bool supportsR16F = true;
        bool supportsRG16F = true;
        bool supports3DTextures = true;
        bool linearColorSpace = false;
        int maxTextureSize = 16384;  // the largest render target edge the device makes
    };
    static Counters& counters();
    // counters(), or null while no runtime holds them (a target freed after its runtime).
    static Counters* TryCounters();
    static Capabilities& capabilities();
    static bool SupportsRenderTextureFormat(RenderTextureFormat f);

    static FrameTrace& trace();
    // Names of command buffers and profiling samples, to ids (0 is the empty name).
    static int Name(std::string_view name);
    static const std::string& NameOf(int id);

    // End of the frame's render: temporaries released while still named go back to the pool.
    static void EndFrame();
};

}  // namespace vantor::engine
