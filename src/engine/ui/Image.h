#pragma once
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"
#include "engine/ui/Graphic.h"

namespace vantor::engine {

// A region of a texture drawn by UI images: its rect in texture pixels, 9-slice borders (left,
// bottom, right, top, pixels) and pivot. UVs are the rect over the texture's size.
class Sprite final : public Object {
    VANTOR_OBJECT(Sprite, Object)
public:
    Sprite() = default;
    // ArgumentError without a texture, or with a rect outside it or borders larger than the rect.
    static std::unique_ptr<Sprite> Create(Texture* texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100, Vector4 border = {});
    Texture* texture() const { return texture_.get(); }
    Rect rect() const { return rect_; }
    Vector4 border() const { return border_; }
    Vector2 pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // (min u, min v, max u, max v); the inner one is inside the borders.
    Vector4 outerUV() const;
    Vector4 innerUV() const;
    // The four UVs of the rect's corners: bottom left, top left, top right, bottom right.
    std::array<Vector2, 4> uv() const;

private:
    Ref<Texture> texture_;
    Rect rect_;
    Vector4 border_;
    Vector2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100;
};

enum class ImageType { Simple = 0, Sliced = 1 };

// Draws a sprite (or plain colour without one): stretched over the rect, or 9-sliced with its
// borders kept at their size in canvas units (pixels per unit against the canvas's reference).
// Content names the sprite by `atlas` (the atlas's tag) and `spriteName`; it is looked up through
// SpriteAtlasManager when first used, and again after either name changes.
class Image : public MaskableGraphic {
    VANTOR_OBJECT(Image, MaskableGraphic)
public:
    Sprite* sprite() const;
    void set_sprite(Sprite* s);
    // Drawn in place of the sprite while set (a control's sprite swap); null: the sprite.
    Sprite* overrideSprite() const { return override_ ? override_.get() : sprite(); }
    void set_overrideSprite(Sprite* s);
    const std::string& atlas() const { return atlas_; }
    void set_atlas(std::string tag);
    const std::string& spriteName() const { return spriteName_; }
    void set_spriteName(std::string name);
    ImageType type() const { return type_; }
    void set_type(ImageType t);
    bool fillCenter = true;
    Texture* mainTexture() const override;
    bool hasBorder() const;
    float preferredWidth() const;
    float preferredHeight() const;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<Sprite> sprite_, override_;
    std::string atlas_, spriteName_;
    mutable bool named_ = false;  // the named sprite was looked up (and is in sprite_ when found)
    ImageType type_ = ImageType::Simple;
};

// Draws a texture (white without one) over the rect through a UV rect.
class RawImage : public MaskableGraphic {
    VANTOR_OBJECT(RawImage, MaskableGraphic)
public:
    Texture* texture() const { return texture_.get(); }
    void set_texture(Texture* t);
    Rect uvRect() const { return uvRect_; }
    void set_uvRect(Rect r);
    Texture* mainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

// Adds a quad to vh: corners bottom left and top right, UVs likewise; vertices BL, TL, TR, BR.
void AddUiQuad(VertexHelper& vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax);

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::ImageType, "ImageType",
                 {{"Simple", vantor::engine::ImageType::Simple}, {"Sliced", vantor::engine::ImageType::Sliced}})
