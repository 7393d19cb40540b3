#pragma once
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, ARGBHalf = 2, Default = 7, DefaultHDR = 9 };

// A render target as the headless engine knows it: a size and a format, no pixels. Temporary
// textures come from a pool keyed by their description, so a frame that asks for the same sizes
// again reuses them.
class RenderTexture final : public Object {
    VANTOR_OBJECT(RenderTexture, Object)
public:
    RenderTexture(int width = 256, int height = 256, int depth = 24,
                  RenderTextureFormat format = RenderTextureFormat::Default);
    ~RenderTexture() override;

    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    RenderTextureFormat format() const { return format_; }
    bool isTemporary() const { return temporary_; }

    static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default);
    // Returns a temporary texture to the pool; anything else (null, a texture not from the pool,
    // one already released) is ignored.
    static void ReleaseTemporary(RenderTexture* rt);
    static int temporaryInUse();  // handed out and not released
    static void ResetForTests();  // frees the pool

private:
    int width_, height_, depth_;
    RenderTextureFormat format_;
    bool temporary_ = false;
    bool inUse_ = false;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::RenderTextureFormat, "RenderTextureFormat",
                 {{"ARGB32", vantor::engine::RenderTextureFormat::ARGB32},
                  {"Depth", vantor::engine::RenderTextureFormat::Depth},
                  {"ARGBHalf", vantor::engine::RenderTextureFormat::ARGBHalf},
                  {"Default", vantor::engine::RenderTextureFormat::Default},
                  {"DefaultHDR", vantor::engine::RenderTextureFormat::DefaultHDR}})
