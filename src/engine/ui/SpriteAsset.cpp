/*
 * Turns the JSON text of an emoji atlas into a SpriteAsset and serves its frames singly or grouped
 * by tag. The registered decoder hands a content file's bytes to Parse, which checks the header
 * fields, builds the texture, then makes a sprite and a set of UVs per frame. Frames keep the
 * file's order, and the map of groups is made from them on demand. Parse leans on Fail not
 * returning: the lines after a failed check use the very value it was checking.
 */
#include "engine/ui/SpriteAsset.h"

#include "engine/assets/AssetDecoders.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/ui/AtlasFileReader.h"

namespace vantor::engine {

using atlasfile::Json;
using atlasfile::Reader;

SpriteAsset::~SpriteAsset() = default;

std::unique_ptr<SpriteAsset> SpriteAsset::Parse(std::string_view text, const std::string& fileName) {
    if (text.size() > kMaxFileBytes)
        JsonDocument::Fail(fileName, 1, "file larger than " + std::to_string(kMaxFileBytes) + " bytes");
    Json doc = JsonDocument::Parse(text, fileName);
    // A missing "format" yields a null value, which differs from kFormat, so it fails just as a
    // wrong one does.
    if (!doc.is_object() || doc.value("format", Json()) != kFormat)
        JsonDocument::Fail(fileName, std::max(JsonDocument::LineOf(doc), 1),
                           std::string("not an emoji atlas (format must be \"") + kFormat + "\")");
    Reader top(fileName, doc);
    top.OnlyKeys({"format", "version", "id", "texture", "frames"});
    if (const Json* v = top.Find("version"); !v || !v->is_number_integer() || *v != kVersion)
        top.Fail("version", "unsupported version (this build reads " + std::to_string(kVersion) + ")");
    // The id is read as 64 bits so that 2147483648 is seen to be out of range before the narrowing
    // get<int> below.
    if (const Json* v = top.Find("id");
        !v || !v->is_number_integer() || v->get<int64_t>() < INT32_MIN || v->get<int64_t>() > INT32_MAX)
        top.Fail(top.Find("id") ? "id" : "", "needs \"id\", a 32-bit integer");

    const Json* tex = top.Find("texture");
    if (!tex || !tex->is_object()) top.Fail(tex ? "texture" : "", "needs \"texture\": {\"name\", \"size\": [w, h]}");
    Reader t(fileName, *tex);
    t.OnlyKeys({"name", "size"});
    std::string texName = t.Name("name");
    constexpr double kMaxTexture = 16384;
    std::vector<double> size = t.Numbers("size", 2, 1, kMaxTexture, "[width, height]");
    // Numbers returns doubles; without this test 512.5 would be cut to 512 by the casts below.
    for (double d : size)
        if (d != std::floor(d)) t.Fail("size", "the texture's size is whole pixels");
    const int w = int(size[0]), h = int(size[1]);

    auto asset = std::make_unique<SpriteAsset>();
    asset->ID = top.Find("id")->get<int>();
    asset->set_name(texName);
    asset->texture_ = std::make_unique<atlasfile::AtlasTexture>(texName, w, h);

    const Json* list = top.Find("frames");
    if (!list || !list->is_array()) top.Fail(list ? "frames" : "", "needs \"frames\", a list of frames");
    if (list->size() > kMaxFrames) top.Fail("frames", "more than " + std::to_string(kMaxFrames) + " frames");
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        if (!e.is_object())
            JsonDocument::Fail(fileName, JsonDocument::LineOfItem(doc, "frames", i),
                               "a frame is an object with \"id\", \"tag\" and \"rect\"");
        Reader f(fileName, e);
        f.OnlyKeys({"id", "tag", "rect"});
        SpriteAssetInfor info;
        info.ID = int(f.Number("id", INT32_MIN, INT32_MAX));
        info.tag = f.Name("tag");
        std::vector<double> r = f.Numbers("rect", 4, 0, kMaxTexture, "[x, y, width, height]");
        // The sums are compared as doubles, before the casts to float. In a 256 x 128 texture the
        // rect [200, 0, 64, 32] fails, since 200 + 64 = 264.
        if (r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > w || r[1] + r[3] > h)
            f.Fail("rect", "frame " + std::to_string(i) + "'s rect lies outside the " + std::to_string(w) + " x " +
                               std::to_string(h) + " texture or is empty");
        const Rect rect{float(r[0]), float(r[1]), float(r[2]), float(r[3])};
        auto sprite = Sprite::Create(asset->texture_.get(), rect);
        sprite->set_name(info.tag);
        // The handle is taken before the move below; moving the unique_ptr leaves the sprite at
        // the same address.
        info.sprite = Ref<Sprite>(sprite.get());
        const float u0 = rect.xMin() / float(w), u1 = rect.xMax() / float(w);
        const float v0 = rect.yMin() / float(h), v1 = rect.yMax() / float(h);
        // yMax gives the top corners. Rect [64, 32, 64, 32] in a 256 x 128 texture spans 0.25 to
        // 0.5 both ways, so its top left is (0.25, 0.5).
        info.uv = {Vector2(u0, v1), Vector2(u1, v1), Vector2(u1, v0), Vector2(u0, v0)};
        asset->sprites_.push_back(std::move(sprite));
        asset->frames_.push_back(std::move(info));
    }
    return asset;
}

const std::map<std::string, SpriteInforGroup>& SpriteAsset::mapSpriteGroup() {
    // The optional tells "not built" from "built but empty": a map given to set_mapSpriteGroup,
    // even an empty one, is kept and not rebuilt from the frames.
    if (!groups_) {
        Console::Log("_listSpriteGroup为空重新组装取值");
        groups_.emplace();
        for (const SpriteAssetInfor& f : frames_) {
            auto [it, made] = groups_->try_emplace(f.tag);
            if (made) it->second.tag = f.tag;
            it->second.listSpriteInfor.push_back(f);
        }
    }
    return *groups_;
}

VANTOR_DEFINE_TYPE(SpriteAsset, "SpriteAsset")
void SpriteAsset::Bind(ClassBuilder<SpriteAsset>& b) {
    b.Field("ID", &SpriteAsset::ID, PropNone).Property("texSource", &SpriteAsset::texSource);
}

void RegisterSpriteAssetDecoder() {
    AssetDecoders::Register("SpriteAsset", SpriteAsset::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        std::string file = n.ends_with(".emojiatlas") ? n : n + ".emojiatlas";
        return std::unique_ptr<Object>(SpriteAsset::Parse(std::string_view((const char*)b.data(), b.size()), file));
    });
}

}  // namespace vantor::engine
