// Sprite atlas files (".spriteatlas") from untrusted bytes: refused with a FormatError or read,
// and every sprite read lies inside its texture with UVs in 0..1 and borders inside its rect.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/EngineTypes.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/ui/SpriteAtlas.h"
#include "services/GameServices.h"

using namespace vantor::engine;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static bool registered = (RegisterEngineTypes(), true);
    (void)registered;
    size_t alive = HandleTable::AliveCount();
    try {
        auto atlas =
            SpriteAtlas::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.spriteatlas");
        Texture* t = atlas->texture();
        if (!t || t->width() < 1 || t->height() < 1 || t->width() > SpriteAtlas::kMaxTextureSize ||
            t->height() > SpriteAtlas::kMaxTextureSize)
            std::abort();
        for (Sprite* s : atlas->GetSprites()) {
            Vector4 o = s->outerUV(), in = s->innerUV();
            if (!(o.x >= 0 && o.y >= 0 && o.z <= 1 && o.w <= 1 && o.x < o.z && o.y < o.w)) std::abort();
            if (!(in.x >= o.x && in.y >= o.y && in.z <= o.z && in.w <= o.w)) std::abort();
            if (atlas->GetSprite(s->name()) != s) std::abort();
        }
    } catch (const vantor::Error&) {}
    if (HandleTable::AliveCount() != alive) std::abort();  // nothing outlives the atlas
    return 0;
}
