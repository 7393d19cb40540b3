#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Image.h"

namespace vantor::engine {

// One frame of one emoji: its sprite (for UI images) and its four UVs in a text quad's corner
// order (top left, top right, bottom right, bottom left).
struct SpriteAssetInfor {
    int ID = 0;
    Ref<Sprite> sprite;
    std::string tag;
    std::array<Vector2, 4> uv{};
};

// One emoji: its frames in atlas order, and its size in a text.
struct SpriteInforGroup {
    std::string tag;
    std::vector<SpriteAssetInfor> listSpriteInfor;
    float size = 30;
};

// An emoji atlas read from a ".emojiatlas" content file: an id that rich-text tags name, a
// headless texture and every frame of every emoji. It owns the texture and the frames' sprites.
class SpriteAsset final : public Object {
    VANTOR_OBJECT(SpriteAsset, Object)
public:
    static constexpr const char* kFormat = "vantor-emojiatlas";
    static constexpr int kVersion = 1;
    static constexpr size_t kMaxFrames = 4096;
    static constexpr size_t kMaxFileBytes = 4u << 20;

    SpriteAsset() = default;
    ~SpriteAsset() override;
    // FormatError "<file>:<line>: <reason>" for anything out of bounds (texture size, a rect
    // outside the texture, an empty tag, too many frames).
    static std::unique_ptr<SpriteAsset> Parse(std::string_view text, const std::string& fileName);

    int ID = 0;
    Texture* texSource() const { return texture_.get(); }
    const std::vector<SpriteAssetInfor>& listSpriteAssetInfo() const { return frames_; }
    // Frames grouped by tag, in atlas order; built on first use (logged) and kept.
    const std::map<std::string, SpriteInforGroup>& mapSpriteGroup();
    void set_mapSpriteGroup(std::map<std::string, SpriteInforGroup> groups) { groups_ = std::move(groups); }

private:
    std::unique_ptr<Texture> texture_;
    std::vector<std::unique_ptr<Sprite>> sprites_;
    std::vector<SpriteAssetInfor> frames_;
    std::optional<std::map<std::string, SpriteInforGroup>> groups_;
};

void RegisterSpriteAssetDecoder();

}  // namespace vantor::engine
