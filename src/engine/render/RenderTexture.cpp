/*
 * Creates render textures, counts them and recycles temporary ones. GetTemporary() hands out a
 * free pool entry of the same description or adds a new one, and ReleaseTemporary() frees it at
 * once or, while recorded commands still name it, puts it on the deferred list. ReleaseDeferred()
 * then frees that list in one go. The pool owns its textures and does not shrink until Clear().
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderDevice.h"

namespace vantor::engine {

namespace {
struct TemporaryPool {
    std::vector<std::unique_ptr<RenderTexture>> pool;
    std::vector<RenderTexture*> deferred;
    void Clear() {
        // The deferred list holds plain pointers to textures the pool owns, so it is emptied
        // before they are destroyed.
        deferred.clear();
        pool.clear();
    }
};
StateSlot<TemporaryPool> temporaryPool;
std::vector<std::unique_ptr<RenderTexture>>& Pool() { return temporaryPool.Get("RenderTexture").pool; }
std::vector<RenderTexture*>& Deferred() { return temporaryPool.Get("RenderTexture").deferred; }
}  // namespace

VANTOR_STATE(kRenderTextureState, "RenderTexture", temporaryPool);

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : depth_(depth), format_(format) {
    // The check comes before the counters: a constructor that throws gets no destructor call, so
    // counting first would leave targetsLive one too high.
    if (width <= 0 || height <= 0)
        throw ArgumentError("render texture size must be positive, got " + std::to_string(width) + "x" +
                            std::to_string(height));
    width_ = width;
    height_ = height;
    ++RenderDevice::counters().targetsMade;
    ++RenderDevice::counters().targetsLive;
}
RenderTexture::~RenderTexture() {
    // A texture outliving its runtime has no counters or pool entry left.
    if (RenderDevice::Counters* c = RenderDevice::TryCounters()) --c->targetsLive;
    // A texture destroyed while its release is waiting must leave the list, or ReleaseDeferred()
    // would write to freed memory.
    if (TemporaryPool* p = temporaryPool.TryGet()) std::erase(p->deferred, this);
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
    if (width <= 0 || height <= 0)
        throw ArgumentError("temporary render texture size must be positive, got " + std::to_string(width) + "x" +
                            std::to_string(height));
    // All four values must match exactly: a free 256x256 texture with depth 0 does not serve a
    // request for depth 24. One whose release is deferred still has inUse_ set and is passed over.
    for (auto& rt : Pool())
        if (!rt->inUse_ && rt->width_ == width && rt->height_ == height && rt->depth_ == depth &&
            rt->format_ == format) {
            rt->inUse_ = true;
            return rt.get();
        }
    auto rt = std::make_unique<RenderTexture>(width, height, depth, format);
    rt->temporary_ = true;
    rt->inUse_ = true;
    Pool().push_back(std::move(rt));
    return Pool().back().get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* rt) {
    if (!rt || !rt->temporary_ || !rt->inUse_ || rt->releaseDeferred_) return;
    bool pooled = false;
    // The temporary_ flag alone does not show that this runtime's pool owns the texture, so the
    // pointer is looked up as well.
    for (auto& p : Pool()) pooled |= p.get() == rt;
    if (!pooled) return;
    // Counted when the release is asked for, deferred or not, so ReleaseDeferred() does not count
    // it again.
    ++RenderDevice::counters().targetsReleased;
    if (rt->pendingUses_ > 0) {
        rt->releaseDeferred_ = true;
        Deferred().push_back(rt);
        return;
    }
    rt->inUse_ = false;
}

void RenderTexture::ReleaseDeferred() {
    for (RenderTexture* rt : Deferred()) {
        rt->releaseDeferred_ = false;
        rt->inUse_ = false;
        // Uses still pending are forgotten here. RemovePendingUse() stops at zero, so a late call
        // cannot make the count negative for the next holder.
        rt->pendingUses_ = 0;
    }
    Deferred().clear();
}

int RenderTexture::temporaryInUse() {
    // Deferred textures count as released here, although GetTemporary() cannot hand them out yet.
    return int(std::count_if(Pool().begin(), Pool().end(), [](auto& p) { return p->inUse_ && !p->releaseDeferred_; }));
}

VANTOR_DEFINE_TYPE(RenderTexture, "RenderTexture")
void RenderTexture::Bind(ClassBuilder<RenderTexture>& b) {
    // Default arguments are not part of a function's type, so the call without a format gets an
    // overload of its own.
    b.Property("depth", &RenderTexture::depth)
        .Property("format", &RenderTexture::format)
        .Property("isTemporary", &RenderTexture::isTemporary)
        .StaticMethod("GetTemporary", [](int w, int h, int d) { return RenderTexture::GetTemporary(w, h, d); })
        .StaticMethod("GetTemporary", [](int w, int h, int d,
                                         RenderTextureFormat f) { return RenderTexture::GetTemporary(w, h, d, f); })
        .StaticMethod("ReleaseTemporary", &RenderTexture::ReleaseTemporary);
}

}  // namespace vantor::engine
