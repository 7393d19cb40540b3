/*
 * Records rendering commands as plain data for later playback; nothing is drawn here. Each
 * recording method checks its arguments, appends one command through Add and fills in the fields
 * that its op uses. Instance matrices and property blocks live in side storage that the commands
 * refer to, so commands, matrices and block copies are valid together and Clear resets them
 * together.
 */
#include "engine/render/CommandBuffer.h"

#include <string>

#include "engine/core/Error.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"

namespace vantor::engine {

// The reference lasts only until the next Add, which may reallocate the vector, so callers fill
// the command before recording another.
CommandBuffer::Command& CommandBuffer::Add(Op op) {
    Command& c = commands_.emplace_back();
    c.op = op;
    return c;
}

void CommandBuffer::SetRenderTarget(RenderTargetIdentifier color) { SetRenderTarget(std::span(&color, 1), {}); }
void CommandBuffer::SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) {
    SetRenderTarget(std::span(&color, 1), depth);
}
void CommandBuffer::SetRenderTarget(std::span<const RenderTargetIdentifier> colors, RenderTargetIdentifier depth) {
    // Checked before Add, so a throw leaves no half-filled command in the list; the other checks
    // here keep the same order.
    if (colors.empty() || colors.size() > size_t(kMaxColorTargets))
        throw ArgumentError("SetRenderTarget: 1 to " + std::to_string(kMaxColorTargets) + " colour targets");
    Command& c = Add(Op::SetTarget);
    for (size_t i = 0; i < colors.size(); ++i) c.colors[i] = colors[i];
    c.colorCount = int(colors.size());
    c.depth = depth;
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color bg) {
    Command& c = Add(Op::Clear);
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.color = bg;
}

void CommandBuffer::Blit(RenderTargetIdentifier src, RenderTargetIdentifier dst) { Blit(src, dst, nullptr, -1); }
void CommandBuffer::Blit(RenderTargetIdentifier src, RenderTargetIdentifier dst, Material* mat, int pass) {
    // An identifier built from a null RenderTexture pointer has kind None and is refused here; the
    // camera's own target has to be named with CameraTarget().
    if (dst.kind == RenderTargetIdentifier::Kind::None) throw ArgumentError("Blit: no destination");
    Command& c = Add(Op::Blit);
    c.source = src;
    c.colors[0] = dst;
    c.colorCount = 1;
    c.material = mat;
    c.pass = pass;
}

void CommandBuffer::DrawMesh(Mesh* mesh, const Matrix4x4& m, Material* mat, int, int pass,
                             const MaterialPropertyBlock* block) {
    if (!mesh || !mat) throw ArgumentError("DrawMesh: a mesh and a material are required");
    Command& c = Add(Op::DrawMesh);
    c.mesh = mesh;
    c.matrix = m;
    c.material = mat;
    c.pass = pass;
    c.block = Snapshot(block);
}

void CommandBuffer::DrawMeshInstanced(Mesh* mesh, int, Material* mat, int pass, std::span<const Matrix4x4> ms,
                                      const MaterialPropertyBlock* block) {
    if (!mesh || !mat) throw ArgumentError("DrawMeshInstanced: a mesh and a material are required");
    if (ms.empty() || ms.size() > size_t(kMaxInstances))
        throw ArgumentError("DrawMeshInstanced: " + std::to_string(ms.size()) + " instances, 1 to " +
                            std::to_string(kMaxInstances) + " allowed");
    Command& c = Add(Op::DrawMeshInstanced);
    c.mesh = mesh;
    c.material = mat;
    c.pass = pass;
    c.block = Snapshot(block);
    // An offset is stored rather than a pointer because matrices_ may move as it grows. With 3
    // matrices already recorded, a draw of 5 gets offset 3 and count 5, entries 3 to 7. The offset
    // must be read before the insert.
    c.matrixOffset = uint32_t(matrices_.size());
    c.matrixCount = uint32_t(ms.size());
    matrices_.insert(matrices_.end(), ms.begin(), ms.end());
}

void CommandBuffer::GetTemporaryRT(int id, int w, int h, int depthBits, RenderTextureFormat f, FilterMode filter) {
    if (w <= 0 || h <= 0)
        throw ArgumentError("GetTemporaryRT: size must be positive, got " + std::to_string(w) + "x" +
                            std::to_string(h));
    Command& c = Add(Op::GetTemporary);
    c.propertyId = id;
    c.width = w;
    c.height = h;
    c.depthBits = depthBits;
    c.format = f;
    c.filter = filter;
}

void CommandBuffer::ReleaseTemporaryRT(int id) { Add(Op::ReleaseTemporary).propertyId = id; }

void CommandBuffer::SetGlobalTexture(int propertyId, RenderTargetIdentifier t) {
    Command& c = Add(Op::SetGlobalTexture);
    c.propertyId = propertyId;
    c.source = t;
}

// The name is turned into an integer id at recording time, so the command holds no string.
void CommandBuffer::BeginSample(const std::string& n) { Add(Op::BeginSample).nameId = RenderDevice::Name(n); }
void CommandBuffer::EndSample(const std::string& n) { Add(Op::EndSample).nameId = RenderDevice::Name(n); }

const MaterialPropertyBlock* CommandBuffer::Snapshot(const MaterialPropertyBlock* block) {
    if (!block) return nullptr;
    // Grows only when every kept copy is in use: with 2 of 2 used, a third is added and handed
    // out. blocks_ is a deque because growing it at the end leaves earlier elements in place, and
    // recorded commands point at them.
    if (blocksUsed_ == blocks_.size()) blocks_.emplace_back();
    MaterialPropertyBlock& copy = blocks_[blocksUsed_++];
    copy = *block;
    return &copy;
}

// Rewinds blocksUsed_ but keeps the blocks, so the next recording overwrites them. Commands copied
// out earlier must not be used after this, as their block pointers would then show new values.
void CommandBuffer::Clear() {
    blocksUsed_ = 0;
    commands_.clear();
    matrices_.clear();
}

}  // namespace vantor::engine
