#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <memory>

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {
std::vector<std::unique_ptr<RenderTexture>>& Pool() {
    static std::vector<std::unique_ptr<RenderTexture>> pool;
    return pool;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : width_(width), height_(height), depth_(depth), format_(format) {}
RenderTexture::~RenderTexture() = default;

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
    for (auto& rt : Pool())
        if (!rt->inUse_ && rt->width_ == width && rt->height_ == height && rt->depth_ == depth && rt->format_ == format) {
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
    for (auto& p : Pool())
        if (p.get() == rt) p->inUse_ = false;
}

int RenderTexture::temporaryInUse() {
    return int(std::count_if(Pool().begin(), Pool().end(), [](auto& p) { return p->inUse_; }));
}

void RenderTexture::ResetForTests() { Pool().clear(); }

VANTOR_DEFINE_TYPE(RenderTexture, "RenderTexture")
void RenderTexture::Bind(ClassBuilder<RenderTexture>& b) {
    b.Property("width", &RenderTexture::width)
        .Property("height", &RenderTexture::height)
        .Property("depth", &RenderTexture::depth)
        .Property("format", &RenderTexture::format)
        .StaticMethod("GetTemporary",
                      [](int w, int h, int d) { return RenderTexture::GetTemporary(w, h, d); })
        .StaticMethod("ReleaseTemporary", &RenderTexture::ReleaseTemporary);
}

}  // namespace vantor::engine
