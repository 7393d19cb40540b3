#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Image.h"

namespace vantor::engine {

// Named sprites cut from one texture, read from a ".spriteatlas" content file. The atlas owns its
// texture and sprites; images hold weak handles to them. The texture is headless: a name and a
// size, which is all the sprites' UVs need.
class SpriteAtlas final : public Object {
    VANTOR_OBJECT(SpriteAtlas, Object)
public:
    static constexpr const char* kFormat = "vantor-spriteatlas";
    static constexpr int kVersion = 1;
    static constexpr int kMaxTextureSize = 16384;
    static constexpr size_t kMaxSprites = 4096;
    static constexpr size_t kMaxNameLength = 256;
    static constexpr size_t kMaxFileBytes = 4u << 20;

    SpriteAtlas() = default;
    ~SpriteAtlas() override;
    // FormatError "<file>:<line>: <reason>" for anything out of bounds: the texture's size, a rect
    // outside the texture, borders wider than their rect, a repeated or empty name, too many sprites.
    static std::unique_ptr<SpriteAtlas> Parse(std::string_view text, const std::string& fileName);

    // The atlas's tag: the file name without its extension ("Common" for Common.spriteatlas).
    const std::string& tag() const { return tag_; }
    Texture* texture() const { return texture_.get(); }
    int spriteCount() const { return int(sprites_.size()); }
    Sprite* GetSprite(std::string_view name) const;  // null when the atlas has none of that name
    std::vector<Sprite*> GetSprites() const;

private:
    std::string tag_;
    std::unique_ptr<Texture> texture_;
    std::vector<std::unique_ptr<Sprite>> sprites_;
};

// The engine's side of late-bound atlases: an image that names an atlas asks for it here, and the
// application answers through the handler it subscribed (from bundles, the bundle loader's
// LoadAtlas). Answered atlases are kept by tag; a tag answered with null is asked for again next
// time. A handler may also leave a request unanswered (its loader is not ready yet): the images
// that asked wait, and are redrawn, asking again, on RetryWaiting or when a handler is subscribed.
class SpriteAtlasManager final {
public:
    using Answer = std::function<void(SpriteAtlas*)>;
    using Handler = std::function<void(const std::string& tag, const Answer& answer)>;

    // The "atlas requested" notification: one handler, replaced by the next (empty to remove).
    static void SetAtlasRequested(Handler h);
    static bool hasHandler();
    // The atlas of a tag: a kept one, else the handler's answer; null without a handler or answer.
    // `answered` tells a null answer from none.
    static SpriteAtlas* Request(const std::string& tag, bool* answered = nullptr);
    // An image whose request went unanswered, to redraw on the next retry.
    static void Await(Image* image);
    static void RetryWaiting();
};

void RegisterSpriteAtlasDecoder();

}  // namespace vantor::engine
