/*
 * Defines sprites, which are rectangles of a texture with optional borders, and the two graphics
 * that draw textures. An image takes its sprite from code or looks it up by atlas and sprite name
 * on first use, then emits either one quad or a grid of nine whose corners keep their size. A raw
 * image draws a texture directly through a UV rectangle. Setters compare first and mark dirty only
 * what changed; the mesh is built later through OnPopulateMesh.
 */
#include "engine/ui/Image.h"

#include <memory>

#include "engine/ui/Canvas.h"
#include "engine/runtime/Console.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SpriteAtlas.h"

namespace vantor::engine {

// Checks all arguments before building anything, so a sprite made here lies within its texture and
// has borders that fit its rect. The UV and slicing code relies on this. The caller owns the
// result.
std::unique_ptr<Sprite> Sprite::Create(Texture* texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border) {
    if (!texture) throw ArgumentError("Sprite.Create: no texture");
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 || rect.xMax() > float(texture->width()) ||
        rect.yMax() > float(texture->height()))
        throw ArgumentError("Sprite.Create: the rect lies outside the texture");
    // The border holds left, bottom, right and top in x, y, z and w. In a rect 32 wide, 16 and 16
    // pass, while 20 and 16 throw.
    if (border.x < 0 || border.y < 0 || border.z < 0 || border.w < 0 || border.x + border.z > rect.width ||
        border.y + border.w > rect.height)
        throw ArgumentError("Sprite.Create: the borders do not fit the rect");
    // Written as a negated comparison so that NaN is refused as well.
    if (!(pixelsPerUnit > 0)) throw ArgumentError("Sprite.Create: pixels per unit must be above 0");
    auto s = std::make_unique<Sprite>();
    s->texture_ = Ref<Texture>(texture);
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit;
    s->border_ = border;
    return s;
}

Vector4 Sprite::outerUV() const {
    Texture* t = texture();
    // With the texture gone there is no size to divide by; the full UV range stands in.
    if (!t) return {0, 0, 1, 1};
    float w = float(t->width()), h = float(t->height());
    return {rect_.xMin() / w, rect_.yMin() / h, rect_.xMax() / w, rect_.yMax() / h};
}

// UVs of the lines where the borders end. For a texture 64 wide, a rect from 0 to 32 and side
// borders of 8, u runs from 8/64 = 0.125 to 24/64 = 0.375.
Vector4 Sprite::innerUV() const {
    Texture* t = texture();
    if (!t) return {0, 0, 1, 1};
    float w = float(t->width()), h = float(t->height());
    return {(rect_.xMin() + border_.x) / w, (rect_.yMin() + border_.y) / h, (rect_.xMax() - border_.z) / w,
            (rect_.yMax() - border_.w) / h};
}

std::array<Vector2, 4> Sprite::uv() const {
    Vector4 o = outerUV();
    // Same corner order as AddUiQuad: bottom left, top left, top right, bottom right.
    return {Vector2(o.x, o.y), Vector2(o.x, o.w), Vector2(o.z, o.w), Vector2(o.z, o.y)};
}

VANTOR_DEFINE_TYPE(Sprite, "Sprite")
void Sprite::Bind(ClassBuilder<Sprite>& b) {
    b.Property("texture", &Sprite::texture)
        .Property("rect", &Sprite::rect)
        .Property("border", &Sprite::border)
        .Property("pivot", &Sprite::pivot)
        .Property("pixelsPerUnit", &Sprite::pixelsPerUnit);
}

// Takes two opposite corners with their UVs and appends to the helper without clearing it, so
// several calls build up one mesh.
void AddUiQuad(VertexHelper& vh, Vector2 p0, Vector2 p1, Color32 c, Vector2 uv0, Vector2 uv1) {
    UIVertex q[4] = {{Vector3(p0.x, p0.y, 0), c, Vector2(uv0.x, uv0.y)},
                     {Vector3(p0.x, p1.y, 0), c, Vector2(uv0.x, uv1.y)},
                     {Vector3(p1.x, p1.y, 0), c, Vector2(uv1.x, uv1.y)},
                     {Vector3(p1.x, p0.y, 0), c, Vector2(uv1.x, uv0.y)}};
    vh.AddUIVertexQuad(q);
}

Sprite* Image::sprite() const {
    // The lookup by name runs only while it is unresolved and both names are set. Otherwise the
    // stored sprite is returned.
    if (!named_ && !atlas_.empty() && !spriteName_.empty()) {
        bool answered = false;
        SpriteAtlas* a = SpriteAtlasManager::Request(atlas_, &answered);
        if (!answered) {
            // Asked before the application can answer (the first frames of start-up): ask again then.
            SpriteAtlasManager::Await(const_cast<Image*>(this));
            return sprite_.get();
        }
        // Set even when the lookup fails, so that a missing atlas or sprite is warned about once
        // and not on every call; changing either name allows another try.
        named_ = true;
        Sprite* s = a ? a->GetSprite(spriteName_) : nullptr;
        if (!s)
            Console::Warning("Image '" + (gameObject() ? gameObject()->name() : std::string()) + "': " +
                             (a ? "atlas '" + atlas_ + "' has no sprite '" + spriteName_ + "'"
                                : "no sprite atlas '" + atlas_ + "'"));
        const_cast<Image*>(this)->sprite_ = Ref<Sprite>(s);
    }
    return sprite_.get();
}

void Image::set_sprite(Sprite* s) {
    // Comes before the equality test, so giving the sprite already held also stops a pending
    // lookup by name.
    if (s) named_ = true;  // a sprite given in code wins over the names
    if (s == sprite_.get()) return;
    sprite_ = Ref<Sprite>(s);
    SetAllDirty();
}

void Image::set_overrideSprite(Sprite* s) {
    if (s == override_.get()) return;
    override_ = Ref<Sprite>(s);
    SetAllDirty();
}

void Image::set_atlas(std::string tag) {
    if (tag == atlas_) return;
    atlas_ = std::move(tag);
    // Forces a fresh lookup at the next sprite() call; until then the old sprite stays stored.
    named_ = false;
    SetAllDirty();
}

void Image::set_spriteName(std::string name) {
    if (name == spriteName_) return;
    spriteName_ = std::move(name);
    named_ = false;
    SetAllDirty();
}

void Image::set_type(ImageType t) {
    if (t == type_) return;
    type_ = t;
    SetVerticesDirty();
}

Texture* Image::mainTexture() const {
    // A sprite whose texture is gone counts like no sprite: the white texture is used, and the
    // vertex colour alone shows.
    if (Sprite* s = overrideSprite(); s && s->texture()) return s->texture();
    return Graphic::mainTexture();
}

bool Image::hasBorder() const {
    Sprite* s = overrideSprite();
    if (!s) return false;
    Vector4 b = s->border();
    // Create refuses negative borders, so they cannot cancel out and a sum above 0 means at least
    // one is set.
    return b.x + b.y + b.z + b.w > 0;
}

// Reads the assigned sprite, not the override, so swapping the override leaves the preferred size
// alone.
float Image::preferredWidth() const { return sprite() ? sprite()->rect().width : 0; }
float Image::preferredHeight() const { return sprite() ? sprite()->rect().height : 0; }

void Image::OnPopulateMesh(VertexHelper& vh) {
    Rect r = rectTransform() ? rectTransform()->rect() : Rect();
    Color32 c(color());
    Sprite* s = overrideSprite();
    // Slicing needs a sprite with a border; any other case is one stretched quad, with full UVs
    // when there is no sprite.
    if (!s || type_ == ImageType::Simple || !hasBorder()) {
        Vector4 uv = s ? s->outerUV() : Vector4(0, 0, 1, 1);
        AddUiQuad(vh, r.min(), r.max(), c, Vector2(uv.x, uv.y), Vector2(uv.z, uv.w));
        return;
    }
    // Borders in canvas units; shrunk alike when the rect is smaller than both borders together.
    float unit = 1;
    // With 200 pixels per unit on a canvas with a reference of 100, unit is 2 and a border of 20
    // pixels becomes 10 canvas units.
    if (Canvas* cv = canvas()) unit = s->pixelsPerUnit() / cv->referencePixelsPerUnit;
    Vector4 b = s->border() * (1 / unit);
    // Each axis shrinks by itself. Borders of 20 and 40 in a rect 30 wide give sx = 30 / 60 = 0.5,
    // so they become 10 and 20 and the middle column has no width. The test for above 0 avoids
    // dividing by zero.
    float sx = b.x + b.z > r.width && b.x + b.z > 0 ? r.width / (b.x + b.z) : 1;
    float sy = b.y + b.w > r.height && b.y + b.w > 0 ? r.height / (b.y + b.w) : 1;
    float xs[4] = {r.xMin(), r.xMin() + b.x * sx, r.xMax() - b.z * sx, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + b.y * sy, r.yMax() - b.w * sy, r.yMax()};
    Vector4 o = s->outerUV(), in = s->innerUV();
    // Cut lines pair up by index with xs and ys: shrinking moves the positions but not the UVs, so
    // a shrunk border still shows its whole part of the sprite.
    float us[4] = {o.x, in.x, in.z, o.z};
    float vs[4] = {o.y, in.y, in.w, o.w};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // Cell 1, 1 is the middle; leaving it out gives a frame of 8 quads instead of 9.
            if (x == 1 && y == 1 && !fillCenter) continue;
            AddUiQuad(vh, Vector2(xs[x], ys[y]), Vector2(xs[x + 1], ys[y + 1]), c, Vector2(us[x], vs[y]),
                      Vector2(us[x + 1], vs[y + 1]));
        }
}

VANTOR_DEFINE_TYPE(Image, "Image")
void Image::Bind(ClassBuilder<Image>& b) {
    b.Property("sprite", &Image::sprite, &Image::set_sprite, PropSerialized)
        .Property("overrideSprite", &Image::overrideSprite, &Image::set_overrideSprite)
        .Property("atlas", &Image::atlas, &Image::set_atlas, PropSerialized)
        .Property("spriteName", &Image::spriteName, &Image::set_spriteName, PropSerialized)
        .Property("type", &Image::type, &Image::set_type, PropSerialized)
        .Field("fillCenter", &Image::fillCenter)
        .Property("hasBorder", &Image::hasBorder)
        .Property("preferredWidth", &Image::preferredWidth)
        .Property("preferredHeight", &Image::preferredHeight);
}

void RawImage::set_texture(Texture* t) {
    if (t == texture_.get()) return;
    texture_ = Ref<Texture>(t);
    // The mesh does not depend on the texture, so only the material side is marked; a new UV rect
    // below does the opposite.
    SetMaterialDirty();
}

void RawImage::set_uvRect(Rect r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    SetVerticesDirty();
}

Texture* RawImage::mainTexture() const { return texture_ ? texture_.get() : Graphic::mainTexture(); }

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    Rect r = rectTransform() ? rectTransform()->rect() : Rect();
    // The UV rect is used as given, without clamping, so it may reach outside 0 to 1.
    AddUiQuad(vh, r.min(), r.max(), Color32(color()), uvRect_.min(), uvRect_.max());
}

VANTOR_DEFINE_TYPE(RawImage, "RawImage")
void RawImage::Bind(ClassBuilder<RawImage>& b) {
    b.Property("texture", &RawImage::texture, &RawImage::set_texture, PropSerialized)
        .Property("uvRect", &RawImage::uvRect, &RawImage::set_uvRect, PropSerialized);
}

}  // namespace vantor::engine
