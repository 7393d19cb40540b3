#pragma once
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Texture.h"

namespace vantor::engine {

enum class RenderTextureFormat {
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Default = 7,
    DefaultHDR = 9,
    RFloat = 14,  // R32F
    RGHalf = 13,  // RG16F
    RHalf = 15,  // R16F
};

// A render target as the headless engine knows it: a size and a format, no pixels (what it shows
// is kept by the recording device, RenderDevice::Shows). Temporary textures come from a pool keyed
// by their description, so a frame that asks for the same sizes again reuses them. Sizes <= 0 are
// refused with ArgumentError.
class RenderTexture final : public Texture {
    VANTOR_OBJECT(RenderTexture, Texture)
public:
    RenderTexture(int width = 256, int height = 256, int depth = 24,
                  RenderTextureFormat format = RenderTextureFormat::Default);
    ~RenderTexture() override;

    int depth() const { return depth_; }
    RenderTextureFormat format() const { return format_; }
    bool isTemporary() const { return temporary_; }
    // A temporary handed out and not yet given back.
    bool isTemporaryInUse() const { return temporary_ && inUse_ && !releaseDeferred_; }

    static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default);
    // Returns a temporary texture to the pool; anything else (null, a texture not from the pool,
    // one already released) is ignored. A texture that recorded commands of this frame still name
    // goes back to the pool at the end of the frame's render (RenderDevice::EndFrame).
    static void ReleaseTemporary(RenderTexture* rt);
    static int temporaryInUse();  // handed out and not released

    // The recording device's bookkeeping: recorded commands that name this texture, not yet played.
    void AddPendingUse() { ++pendingUses_; }
    void RemovePendingUse() {
        if (pendingUses_ > 0) --pendingUses_;
    }
    // Releases the temporaries whose release waited for the frame's commands.
    static void ReleaseDeferred();

private:
    int depth_;
    RenderTextureFormat format_;
    bool temporary_ = false;
    bool inUse_ = false;
    bool releaseDeferred_ = false;
    int pendingUses_ = 0;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::RenderTextureFormat, "RenderTextureFormat",
                 {{"ARGB32", vantor::engine::RenderTextureFormat::ARGB32},
                  {"Depth", vantor::engine::RenderTextureFormat::Depth},
                  {"ARGBHalf", vantor::engine::RenderTextureFormat::ARGBHalf},
                  {"Default", vantor::engine::RenderTextureFormat::Default},
                  {"DefaultHDR", vantor::engine::RenderTextureFormat::DefaultHDR},
                  {"RFloat", vantor::engine::RenderTextureFormat::RFloat},
                  {"RGHalf", vantor::engine::RenderTextureFormat::RGHalf},
                  {"RHalf", vantor::engine::RenderTextureFormat::RHalf}})
