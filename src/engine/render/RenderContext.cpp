/*
 * Records a pipeline's rendering work as a list of commands and later plays that list into the
 * frame trace. Culling gathers the renderers and lights a camera may see, DrawRenderers filters
 * and sorts them into draw commands, and ExecuteCommandBuffer copies in commands built elsewhere.
 * Nothing reaches the trace until Submit, whose Play walks the list in order, carrying the current
 * camera, the bound targets and the sample depth from one command to the next. So a camera must be
 * set up before the draws that belong to it, and a temporary must be made before a command that
 * names it.
 */
#include "engine/render/RenderContext.h"

#include <algorithm>
#include <string>

#include "engine/core/Error.h"
#include "engine/math/GeometryUtility.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

// The count grows to cover the highest index set and never shrinks. Setting index 3 on fresh
// settings gives a count of 4, and entries 0 to 2 stay 0 but are still looked up when drawing.
void DrawingSettings::SetShaderPassName(int index, int passName) {
    if (index < 0 || index >= kMaxPassNames)
        throw ArgumentError("pass name index " + std::to_string(index) + " outside 0.." +
                            std::to_string(kMaxPassNames - 1));
    passNames[index] = passName;
    passNameCount = std::max(passNameCount, index + 1);
}

namespace {
// The cast to unsigned keeps the shift free of sign bits for a mask of -1 (all layers). The layer
// must be 0 to 31: layer 5 with mask 32 gives 1, layer 4 gives 0.
bool InLayer(int mask, int layer) { return (uint32_t(mask) >> layer) & 1u; }
}  // namespace

bool ScriptableRenderContext::TryGetCullingParameters(Camera* camera, ScriptableCullingParameters& out) {
    // Tested before anything is written, so a refused call leaves `out` as the caller had it.
    if (failCulling() || !camera) return false;
    out.camera = camera;
    out.cullingMask = camera->cullingMask;
    out.position = camera->transform()->position();
    // Projection times view takes world space to clip space, so the planes come out in world space
    // and can be tested against world bounds directly.
    GeometryUtility::CalculateFrustumPlanes(camera->projectionMatrix() * camera->worldToCameraMatrix(), out.planes);
    return true;
}

// The result is the context's own and is returned by reference, so the next Cull overwrites it:
// draw from it before culling for another camera.
CullingResults& ScriptableRenderContext::Cull(const ScriptableCullingParameters& p) {
    cull_.visibleRenderers.clear();
    cull_.visibleCenters.clear();
    cull_.visibleLights.clear();
    cull_.camera = p.camera;
    cull_.cameraPosition = p.position;
    // Visible to any camera of the frame: a later camera (the UI's) must not hide what the main
    // camera saw.
    Renderer::BeginCull(Time::frameCount());
    for (Renderer* r : Renderer::all()) {
        GameObject* g = r->gameObject();
        // The cheap tests come first, so bounds are computed only for renderers that could be
        // drawn at all.
        bool visible = r->enabled() && g && g->activeInHierarchy() && InLayer(p.cullingMask, g->layer());
        if (visible) {
            Bounds b = r->bounds();
            visible = GeometryUtility::TestPlanesAABB(p.planes, b);
            if (visible) {
                cull_.visibleRenderers.push_back(r);
                // Pushed together with the renderer so that both lists share an index, which
                // DrawRenderers relies on for its distances.
                cull_.visibleCenters.push_back(b.center);
            }
        }
        // Only ever sets the mark. Writing false for a renderer this camera misses would undo what
        // an earlier camera of the frame found.
        if (visible) r->SetVisibleFromCull(true);
    }
    // Runs after the walk over all renderers has finished, so the listeners see a complete visible
    // list and are not called in the middle of that walk.
    for (Renderer* r : cull_.visibleRenderers) r->WillRender();
    // Lights are chosen by layer alone; their position is not tested against the frustum.
    for (Light* l : Light::allLights())
        if (InLayer(p.cullingMask, l->gameObject()->layer())) cull_.visibleLights.push_back(l);
    return cull_;
}

void ScriptableRenderContext::SetupCameraProperties(Camera* camera) {
    if (!camera) throw ArgumentError("SetupCameraProperties: no camera");
    camera->RecordViewProjection();
    Command c;
    c.op = CommandBuffer::Op::SetupCamera;
    c.camera = camera;
    // The view matrix and background are copied at recording time, so later changes to the camera
    // do not alter this command. The fog settings, in contrast, are read when the command is
    // played.
    c.matrix = camera->worldToCameraMatrix();
    c.color = camera->backgroundColor;
    // Stored for Pin only: Play resolves the target from the camera itself.
    if (camera->targetTexture) c.colors[0] = RenderTargetIdentifier(camera->targetTexture);
    Pin(c, +1);
    pending_.push_back(c);
}

// Works in three steps: collect the renderers that pass the filters with their sort keys, sort
// them, then record one command per matching shader pass. The sort list is a member so that its
// storage is reused between calls.
void ScriptableRenderContext::DrawRenderers(const CullingResults& cull, const DrawingSettings& ds,
                                            const FilteringSettings& fs) {
    sort_.clear();
    for (size_t i = 0; i < cull.visibleRenderers.size(); ++i) {
        Renderer* r = cull.visibleRenderers[i];
        Material* own = r->sharedMaterial();
        Material* m = ds.overrideMaterial ? ds.overrideMaterial : own;
        Shader* shader = m ? m->shader() : nullptr;
        if (!shader) continue;
        // The queue comes from the renderer's own material even when an override is drawn, so an
        // override pass still selects the same opaque or transparent objects. The override's queue
        // counts only for a renderer with no material.
        int q = own ? own->renderQueue() : m->renderQueue();
        if (q < fs.renderQueueMin || q > fs.renderQueueMax) continue;
        if (!InLayer(fs.layerMask, r->gameObject()->layer())) continue;
        // The centre saved by Cull is used when there is one; results whose lists differ in length
        // fall back to asking the renderer.
        Vector3 center = i < cull.visibleCenters.size() ? cull.visibleCenters[i] : r->bounds().center;
        // The squared distance orders the same way as the distance and saves a square root.
        float d = (center - cull.cameraPosition).sqrMagnitude();
        sort_.push_back({r, m, shader, shader->GetInstanceID(), m->GetInstanceID(), q, d, uint32_t(sort_.size())});
    }
    auto byQueue = [](const SortItem& a, const SortItem& b) { return a.queue < b.queue; };
    // Each order ends by comparing the index, because std::sort is not stable: without it, items
    // with equal keys could swap places from frame to frame. SortingCriteria::None matches no
    // branch and keeps the culling order.
    if (ds.sorting == SortingCriteria::CommonOpaque) {
        std::sort(sort_.begin(), sort_.end(), [&](const SortItem& a, const SortItem& b) {
            if (a.queue != b.queue) return byQueue(a, b);
            if (a.shaderId != b.shaderId) return a.shaderId < b.shaderId;
            if (a.materialId != b.materialId) return a.materialId < b.materialId;
            // Front to back, as the last key before the index: with equal queue, shader and
            // material, squared distance 4 goes before 9.
            if (a.distance != b.distance) return a.distance < b.distance;
            return a.index < b.index;
        });
    } else if (ds.sorting == SortingCriteria::OptimizeStateChanges) {
        std::sort(sort_.begin(), sort_.end(), [&](const SortItem& a, const SortItem& b) {
            if (a.shaderId != b.shaderId) return a.shaderId < b.shaderId;
            if (a.materialId != b.materialId) return a.materialId < b.materialId;
            return a.index < b.index;
        });
    } else if (ds.sorting == SortingCriteria::CommonTransparent) {
        std::sort(sort_.begin(), sort_.end(), [&](const SortItem& a, const SortItem& b) {
            if (a.queue != b.queue) return byQueue(a, b);
            // Back to front, so that blending goes over what lies behind: squared distance 9 goes
            // before 4.
            if (a.distance != b.distance) return a.distance > b.distance;
            return a.index < b.index;
        });
    }
    for (const SortItem& it : sort_) {
        Shader* s = it.shader;
        Mesh* mesh = it.renderer->drawnMesh();
        const Matrix4x4& matrix = it.renderer->transform()->localToWorldMatrix();
        for (int i = 0; i < ds.passNameCount; ++i) {
            // An override names its pass by number, while otherwise each pass name is looked up in
            // the material's shader. A negative result means the shader has no such pass, and the
            // renderer is skipped for that name.
            int pass = ds.overrideMaterial ? ds.overrideMaterialPass : s->FindPassById(ds.passNames[i]);
            if (pass < 0) continue;
            Command& c = pending_.emplace_back();
            c.op = CommandBuffer::Op::DrawRenderer;
            c.renderer = it.renderer;
            c.material = it.material;
            c.pass = pass;
            c.passName = ds.passNames[i];
            // Only the pointer is kept, so the block's values are read when the command is played.
            // The matrix below is copied now.
            c.block = it.renderer->propertyBlock();
            c.matrix = matrix;
            c.mesh = mesh;
            // The override pass does not depend on the pass name, so with three names set the
            // object would otherwise be drawn three times.
            if (ds.overrideMaterial) break;
        }
    }
}

void ScriptableRenderContext::DrawSkybox(Camera* camera) {
    Command& c = pending_.emplace_back();
    c.op = CommandBuffer::Op::DrawSkybox;
    c.camera = camera;
}

void ScriptableRenderContext::ExecuteCommandBuffer(const CommandBuffer& b) {
    int name = RenderDevice::Name(b.name);
    // Each buffer numbers its matrices from 0, so its offsets are moved past those already
    // gathered: with 10 stored, offset 4 becomes 14.
    uint32_t base = uint32_t(matrices_.size());
    matrices_.insert(matrices_.end(), b.matrices().begin(), b.matrices().end());
    for (const Command& src : b.commands()) {
        Command& c = pending_.emplace_back(src);
        c.bufferName = name;
        c.matrixOffset += base;
        // A DrawRenderer command points at the block its renderer owns, not at one held by the
        // buffer, so it is not copied.
        if (c.block && c.op != CommandBuffer::Op::DrawRenderer) {
            // Copies are reused from earlier submits before a new one is added. A deque's
            // emplace_back does not move existing elements, so the pointers already given to
            // commands stay valid.
            if (blocksUsed_ == blocks_.size()) blocks_.emplace_back();
            MaterialPropertyBlock& copy = blocks_[blocksUsed_++];
            copy = *c.block;
            c.block = &copy;
        }
        Pin(c, +1);
    }
}

// Adds (+1) or takes back (-1) one pending use on each texture the command names directly. Camera
// targets and temporaries are skipped, as they become a texture only when played. Every +1 at
// recording needs its -1 when the command is played or dropped.
void ScriptableRenderContext::Pin(const Command& c, int delta) {
    auto pin = [&](const RenderTargetIdentifier& t) {
        if (t.kind != RenderTargetIdentifier::Kind::Texture || !t.texture) return;
        if (delta > 0) t.texture->AddPendingUse();
        else t.texture->RemovePendingUse();
    };
    for (int i = 0; i < c.colorCount; ++i) pin(c.colors[i]);
    // SetupCameraProperties fills colors[0] without setting colorCount, so the loop above does not
    // reach it.
    if (c.op == CommandBuffer::Op::SetupCamera) pin(c.colors[0]);
    pin(c.depth);
    pin(c.source);
}

RenderTexture* ScriptableRenderContext::Temporary(int id) const {
    for (auto& [k, rt] : temporaries_)
        if (k == id) return rt;
    return nullptr;
}

// Turns a target identifier into a concrete one at play time. A camera target without a camera or
// texture, and a null texture, mean the screen, which has id 0 and the current screen size. Only a
// temporary that was not made throws.
TraceTarget ScriptableRenderContext::Resolve(const RenderTargetIdentifier& id, const Camera* camera) {
    RenderTexture* rt = nullptr;
    switch (id.kind) {
        case RenderTargetIdentifier::Kind::None: return {};
        case RenderTargetIdentifier::Kind::CameraTarget: rt = camera ? camera->targetTexture : nullptr; break;
        case RenderTargetIdentifier::Kind::Texture: rt = id.texture; break;
        case RenderTargetIdentifier::Kind::Temporary:
            rt = Temporary(id.id);
            if (!rt)
                throw InvalidOperationError("temporary render target " + std::to_string(id.id) + " was never made");
            break;
    }
    if (!rt) return TraceTarget{0, Screen::width(), Screen::height(), RenderTextureFormat::Default, nullptr};
    return TraceTarget{rt->GetInstanceID(), rt->width(), rt->height(), rt->format(), rt};
}

// Tells whether a command from `from` on still uses the temporary `tid`. A new GetTemporary of the
// same name ends the search, because later uses mean the new texture: release, blit from it gives
// true; release, get, blit gives false.
bool ScriptableRenderContext::NamedLater(size_t from, int tid) const {
    auto names = [&](const RenderTargetIdentifier& t) {
        return t.kind == RenderTargetIdentifier::Kind::Temporary && t.id == tid;
    };
    for (size_t i = from; i < pending_.size(); ++i) {
        const Command& c = pending_[i];
        if (c.op == CommandBuffer::Op::GetTemporary && c.propertyId == tid) return false;  // a new one
        for (int k = 0; k < c.colorCount; ++k)
            if (names(c.colors[k])) return true;
        if (names(c.depth) || names(c.source)) return true;
    }
    return false;
}

// Adds one draw to the trace as a snapshot: keywords, shader values and line points are copied as
// they stand at this moment, so changes made by later commands do not reach it.
void ScriptableRenderContext::Draw(const Command& c, TraceKind kind, const Camera* camera, const Bound& bound,
                                   int depth) {
    FrameTrace& t = RenderDevice::trace();
    TraceRecord r;
    r.kind = kind;
    r.camera = camera;
    r.bufferName = c.bufferName;
    std::copy(bound.colors, bound.colors + bound.colorCount, r.colors);
    r.colorCount = bound.colorCount;
    r.depth = bound.depth;
    r.material = c.material;
    r.shader = c.material ? c.material->shader() : nullptr;
    r.pass = c.pass;
    r.passName = c.passName;
    // A command without a pass name takes it from the shader, if the pass number is in range, so
    // the trace can be searched by name for it too.
    if (r.shader && r.passName == 0 && c.pass >= 0 && c.pass < r.shader->passCount())
        r.passName = r.shader->passIds[c.pass];
    r.renderer = static_cast<const Renderer*>(c.renderer);
    r.mesh = c.mesh;
    if (kind == TraceKind::DrawMesh || kind == TraceKind::DrawRenderer) r.matrix = c.matrix;
    r.instanceCount = kind == TraceKind::DrawMeshInstanced ? int(c.matrixCount) : 1;
    r.sampleDepth = depth;
    uint32_t index = t.Add(r);
    // The record is stored first and then completed in place, since the calls below write offsets
    // into it. No other record may be added until they are done.
    TraceRecord& rec = t.Back();
    static const std::span<const int> none;
    t.AddKeywords(rec, Shader::globalKeywords(), c.material ? c.material->keywordIds() : none);
    // Ordered from weakest to strongest: FrameTrace::Value takes the last match, so the draw's
    // block wins over the material and the material over the globals.
    const ShaderValues* layers[3] = {&Shader::globals(), c.material ? &c.material->values() : nullptr,
                                     c.block ? &c.block->values() : nullptr};
    t.AddValues(rec, layers, 3);
    if (const auto* line = dynamic_cast<const LineRenderer*>(r.renderer)) t.AddPoints(rec, line->positions());
    // With several colour targets bound, the same record index goes into the content of each.
    for (int i = 0; i < bound.colorCount; ++i) t.Content(bound.colors[i]).records.push_back(index);
    // Blits count as draws here; the skybox does not.
    if (kind != TraceKind::DrawSkybox) {
        ++RenderDevice::counters().draws;
        ++RenderDevice::counters().drawsThisFrame;
    }
}

void ScriptableRenderContext::Discard() {
    for (const Command& c : pending_) Pin(c, -1);
    pending_.clear();
    // Only the count is reset: the blocks stay in the deque to be reused.
    blocksUsed_ = 0;
    matrices_.clear();
}

// If playing throws, the recording is dropped before the exception goes on, so the next frame does
// not start with the failed commands.
void ScriptableRenderContext::Submit() {
    try {
        Play();
    } catch (...) {
        Discard();
        throw;
    }
}

void ScriptableRenderContext::Play() {
    FrameTrace& t = RenderDevice::trace();
    // Clears the trace only on the first submit of a frame; further submits of that frame append
    // to it.
    t.BeginIfNewFrame();
    const Camera* camera = nullptr;
    Bound bound;
    bound.colorCount = 1;
    // Until a camera is set up, the screen is bound, so earlier draws land there.
    bound.colors[0] = Resolve(RenderTargetIdentifier::CameraTarget(), nullptr);
    int depth = 0;
    released_.clear();
    using Op = CommandBuffer::Op;
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Command& c = pending_[i];
        TraceRecord r;
        r.camera = camera;
        r.bufferName = c.bufferName;
        r.sampleDepth = depth;
        switch (c.op) {
            case Op::SetupCamera: {
                camera = static_cast<const Camera*>(c.camera);
                // Starting from an empty Bound also drops the previous depth target.
                bound = Bound{};
                bound.colorCount = 1;
                bound.colors[0] = Resolve(RenderTargetIdentifier::CameraTarget(), camera);
                r.kind = TraceKind::SetupCamera;
                r.camera = camera;
                r.view = c.matrix;
                r.background = c.color;
                r.fog = RenderSettings::fogSettings();
                break;
            }
            case Op::SetTarget:
                bound = Bound{};
                for (int k = 0; k < c.colorCount; ++k) bound.colors[k] = Resolve(c.colors[k], camera);
                bound.colorCount = c.colorCount;
                bound.depth = Resolve(c.depth, camera);
                r.kind = TraceKind::SetTarget;
                break;
            case Op::Clear: {
                r.kind = TraceKind::Clear;
                r.clearColor = c.clearColor;
                r.clearDepth = c.clearDepth;
                r.clearColorValue = c.color;
                // A colour clear hides what was drawn before, so the target's list of records
                // starts again. A depth-only clear leaves the colour content alone.
                if (c.clearColor)
                    for (int k = 0; k < bound.colorCount; ++k) {
                        TargetContent& tc = t.Content(bound.colors[k]);
                        tc.cleared = true;
                        tc.clearColor = c.color;
                        tc.records.clear();
                    }
                break;
            }
            case Op::Blit: {
                TraceTarget src = Resolve(c.source, camera);
                bound = Bound{};
                bound.colors[0] = Resolve(c.colors[0], camera);
                bound.colorCount = 1;
                // The destination now shows what the source showed, so it takes over the source's
                // clear state and records, and Draw then adds the blit itself. A blit onto itself
                // keeps its content.
                if (!(src == bound.colors[0])) {
                    // Content may add an entry, so find the source after it.
                    TargetContent& to = t.Content(bound.colors[0]);
                    const TargetContent* from = t.Shows(src.texture);
                    if (from) {
                        to.cleared = from->cleared;
                        to.clearColor = from->clearColor;
                        to.records.assign(from->records.begin(), from->records.end());
                    } else {
                        to.cleared = false;
                        to.records.clear();
                    }
                }
                Draw(c, TraceKind::Blit, camera, bound, depth);
                // Draw builds its own record and does not know the source, so it is filled in
                // afterwards.
                t.Back().source = src;
                Pin(c, -1);
                // Skips the shared end of the loop, because Draw has already added a record.
                continue;
            }
            case Op::DrawMesh:
            case Op::DrawMeshInstanced:
            case Op::DrawRenderer:
            case Op::DrawSkybox: {
                TraceKind k = c.op == Op::DrawMesh            ? TraceKind::DrawMesh
                              : c.op == Op::DrawMeshInstanced ? TraceKind::DrawMeshInstanced
                              : c.op == Op::DrawRenderer      ? TraceKind::DrawRenderer
                                                              : TraceKind::DrawSkybox;
                Draw(c, k, camera, bound, depth);
                Pin(c, -1);
                continue;
            }
            case Op::GetTemporary: {
                RenderTexture* rt = RenderTexture::GetTemporary(c.width, c.height, c.depthBits, c.format);
                rt->filterMode = c.filter;
                bool found = false;
                // Each name has one entry: getting a name that is already held points it at the
                // new texture.
                for (auto& [k, v] : temporaries_)
                    if (k == c.propertyId) v = rt, found = true;
                if (!found) temporaries_.emplace_back(c.propertyId, rt);
                r.kind = TraceKind::GetTemporary;
                r.colors[0] = Resolve(RenderTargetIdentifier(c.propertyId), camera);
                r.colorCount = 1;
                r.propertyId = c.propertyId;
                break;
            }
            case Op::ReleaseTemporary: {
                RenderTexture* rt = Temporary(c.propertyId);
                r.kind = TraceKind::ReleaseTemporary;
                r.propertyId = c.propertyId;
                // Releasing a name that is not held changes nothing but is still recorded.
                if (rt) {
                    r.colors[0] = Resolve(RenderTargetIdentifier(c.propertyId), camera);
                    r.colorCount = 1;
                    // Commands played later still name it: it lives to the end of the frame.
                    if (NamedLater(i + 1, c.propertyId)) rt->AddPendingUse();
                    RenderTexture::ReleaseTemporary(rt);
                    // The entry stays in the table until the loop ends, so that later commands
                    // naming it still resolve.
                    released_.push_back(c.propertyId);
                }
                break;
            }
            case Op::SetGlobalTexture: {
                TraceTarget src = Resolve(c.source, camera);
                // The global changes at this point of playback, so draws earlier in the list keep
                // the old value in their snapshots. A source that resolves to the screen sets
                // null.
                Shader::SetGlobalTexture(c.propertyId, const_cast<RenderTexture*>(src.texture));
                r.kind = TraceKind::SetGlobalTexture;
                r.source = src;
                r.propertyId = c.propertyId;
                break;
            }
            case Op::BeginSample:
                r.kind = TraceKind::BeginSample;
                r.sampleName = c.nameId;
                // Raised after the record took its depth, and lowered before EndSample takes its
                // own, so both ends of a sample match: the outer pair has 0, an inner pair 1,
                // draws inside both 2.
                ++depth;
                break;
            case Op::EndSample:
                r.kind = TraceKind::EndSample;
                r.sampleName = c.nameId;
                // An EndSample without a begin leaves the depth at 0.
                if (depth > 0) --depth;
                r.sampleDepth = depth;
                break;
        }
        // Records that set no targets of their own get the bound ones. Getting or releasing a
        // temporary has already stored that texture, which must not be replaced.
        if (c.op != Op::SetupCamera || !r.colorCount) {
            if (r.colorCount == 0) {
                std::copy(bound.colors, bound.colors + bound.colorCount, r.colors);
                r.colorCount = bound.colorCount;
                r.depth = bound.depth;
            }
        }
        t.Add(r);
        Pin(c, -1);
    }
    for (int id : released_) std::erase_if(temporaries_, [&](auto& p) { return p.first == id; });
    pending_.clear();
    blocksUsed_ = 0;
    matrices_.clear();
}

}  // namespace vantor::engine
