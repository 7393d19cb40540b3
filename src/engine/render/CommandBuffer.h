#pragma once
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace vantor::engine {

class Material;
class MaterialPropertyBlock;
class Mesh;

// Names a target: the current camera's, a render texture, or a temporary by property id.
struct RenderTargetIdentifier {
    enum class Kind : uint8_t { None, CameraTarget, Texture, Temporary };
    Kind kind = Kind::None;
    RenderTexture* texture = nullptr;
    int id = 0;

    RenderTargetIdentifier() = default;
    RenderTargetIdentifier(RenderTexture* t) : kind(t ? Kind::Texture : Kind::None), texture(t) {}
    explicit RenderTargetIdentifier(int temporaryId) : kind(Kind::Temporary), id(temporaryId) {}
    static RenderTargetIdentifier CameraTarget() {
        RenderTargetIdentifier r;
        r.kind = Kind::CameraTarget;
        return r;
    }
};

// A recorded list of rendering commands, played when a render context that executed it submits.
// Recording checks its arguments at once (ArgumentError), so a bad command never reaches a frame.
class CommandBuffer {
public:
    static constexpr int kMaxInstances = 1023;
    static constexpr int kMaxColorTargets = 4;

    enum class Op : uint8_t {
        SetTarget,
        Clear,
        Blit,
        DrawMesh,
        DrawMeshInstanced,
        GetTemporary,
        ReleaseTemporary,
        SetGlobalTexture,
        BeginSample,
        EndSample,
        // Recorded by the render context itself.
        SetupCamera,
        DrawRenderer,
        DrawSkybox,
    };
    struct Command {
        Op op = Op::SetTarget;
        RenderTargetIdentifier colors[kMaxColorTargets];
        int colorCount = 0;
        RenderTargetIdentifier depth;
        RenderTargetIdentifier source;  // blit source, global texture
        bool clearColor = false, clearDepth = false;
        Color color{0, 0, 0, 0};
        Material* material = nullptr;
        int pass = -1;
        Mesh* mesh = nullptr;
        const MaterialPropertyBlock* block = nullptr;  // the buffer's copy, taken when the draw is recorded
        Matrix4x4 matrix;
        uint32_t matrixOffset = 0, matrixCount = 0;
        int width = 0, height = 0, depthBits = 0;
        RenderTextureFormat format = RenderTextureFormat::Default;
        FilterMode filter = FilterMode::Bilinear;  // temporaries
        int nameId = 0;  // sample name
        int propertyId = 0;  // temporary id, global texture id
        // Context records.
        const void* camera = nullptr;
        const void* renderer = nullptr;
        int passName = 0;
        int bufferName = 0;
    };

    CommandBuffer() = default;
    explicit CommandBuffer(std::string n) : name(std::move(n)) {}
    std::string name;

    void SetRenderTarget(RenderTargetIdentifier color);
    void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth);
    void SetRenderTarget(std::span<const RenderTargetIdentifier> colors, RenderTargetIdentifier depth);
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor);
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest);
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int pass = -1);
    void DrawMesh(Mesh* mesh, const Matrix4x4& matrix, Material* material, int submesh = 0, int pass = -1,
                  const MaterialPropertyBlock* block = nullptr);
    // At most kMaxInstances matrices (ArgumentError above that, or for none).
    void DrawMeshInstanced(Mesh* mesh, int submesh, Material* material, int pass, std::span<const Matrix4x4> matrices,
                           const MaterialPropertyBlock* block = nullptr);
    // Sizes must be positive (ArgumentError).
    void GetTemporaryRT(int id, int width, int height, int depthBits = 0,
                        RenderTextureFormat format = RenderTextureFormat::Default,
                        FilterMode filter = FilterMode::Bilinear);
    void ReleaseTemporaryRT(int id);
    void SetGlobalTexture(int propertyId, RenderTargetIdentifier texture);
    void BeginSample(const std::string& sampleName);
    void EndSample(const std::string& sampleName);
    void Clear();

    std::span<const Command> commands() const { return commands_; }
    std::span<const Matrix4x4> matrices() const { return matrices_; }
    int sizeInBytes() const { return int(commands_.size() * sizeof(Command)); }

private:
    Command& Add(Op op);
    // Per-draw values are copied when recorded, so a block changed between two draws gives each
    // draw its own values. The copies are reused after Clear (no allocation in a steady frame).
    const MaterialPropertyBlock* Snapshot(const MaterialPropertyBlock* block);
    std::deque<MaterialPropertyBlock> blocks_;
    size_t blocksUsed_ = 0;
    std::vector<Command> commands_;
    std::vector<Matrix4x4> matrices_;
};

}  // namespace vantor::engine
