/*
 * Reads sprite atlases from JSON and connects images that name an atlas with the application that
 * can supply it. Parse checks the whole description and builds the texture first, then the sprites
 * that point into it. SpriteAtlasManager holds one handler, the atlases it has answered with and
 * the images still waiting. Request looks among the kept atlases before it calls the handler, and
 * a retry marks the waiting images dirty so that they can ask again.
 */
#include "engine/ui/SpriteAtlas.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/JsonDocument.h"
#include "engine/ui/AtlasFileReader.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Texture.h"

namespace vantor::engine {

namespace {

using Json = JsonDocument::Json;
using atlasfile::AtlasTexture;
using atlasfile::Reader;

constexpr double kMaxPixelsPerUnit = 1e6;
constexpr double kMaxPivot = 1e3;  // pivots outside the rect are allowed, within reason

}  // namespace

SpriteAtlas::~SpriteAtlas() = default;

std::unique_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string_view text, const std::string& fileName) {
    if (text.size() > kMaxFileBytes)
        JsonDocument::Fail(fileName, 1, "file larger than " + std::to_string(kMaxFileBytes) + " bytes");
    Json doc = JsonDocument::Parse(text, fileName);
    if (!doc.is_object() || doc.value("format", Json()) != kFormat)
        JsonDocument::Fail(fileName, std::max(JsonDocument::LineOf(doc), 1),
                           std::string("not a sprite atlas (format must be \"") + kFormat + "\")");
    Reader top(fileName, doc);
    top.OnlyKeys({"format", "version", "texture", "pixelsPerUnit", "sprites"});
    if (const Json* v = top.Find("version"); !v || !v->is_number_integer() || *v != kVersion)
        top.Fail("version", "unsupported version (this build reads " + std::to_string(kVersion) + ")");

    const Json* tex = top.Find("texture");
    if (!tex || !tex->is_object()) top.Fail(tex ? "texture" : "", "needs \"texture\": {\"name\", \"size\": [w, h]}");
    Reader t(fileName, *tex);
    t.OnlyKeys({"name", "size"});
    std::string texName = t.Name("name");
    std::vector<double> size = t.Numbers("size", 2, 1, kMaxTextureSize, "[width, height]");
    for (double d : size)
        if (d != std::floor(d)) t.Fail("size", "the texture's size is whole pixels");
    int w = int(size[0]), h = int(size[1]);

    // The atlas-wide value, used by sprites that give none of their own; 100 when the file gives
    // neither.
    float ppu = 100;
    if (top.Find("pixelsPerUnit")) ppu = float(top.Number("pixelsPerUnit", 1e-3, kMaxPixelsPerUnit));

    auto atlas = std::make_unique<SpriteAtlas>();
    // stem() drops the folders and the last extension, so the file name passed in decides the tag.
    atlas->tag_ = std::filesystem::path(fileName).stem().string();
    atlas->set_name(atlas->tag_);
    atlas->texture_ = std::make_unique<AtlasTexture>(texName, w, h);

    const Json* list = top.Find("sprites");
    if (!list || !list->is_array()) top.Fail(list ? "sprites" : "", "needs \"sprites\", a list of sprites");
    if (list->size() > kMaxSprites) top.Fail("sprites", "more than " + std::to_string(kMaxSprites) + " sprites");
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        if (!e.is_object())
            JsonDocument::Fail(fileName, JsonDocument::LineOfItem(doc, "sprites", i),
                               "a sprite is an object with \"name\" and \"rect\"");
        Reader s(fileName, e);
        s.OnlyKeys({"name", "rect", "pivot", "border", "pixelsPerUnit"});
        std::string name = s.Name("name");
        // GetSprite returns the first match, so a second sprite of the same name could not be
        // reached by name.
        if (!names.insert(name).second) s.Fail("name", "sprite \"" + name + "\" is listed twice");
        std::vector<double> r = s.Numbers("rect", 4, 0, kMaxTextureSize, "[x, y, width, height]");
        // Numbers is given 0 as its lower bound, so an empty width or height gets past it and is
        // refused here.
        if (r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > w || r[1] + r[3] > h)
            s.Fail("rect", "sprite \"" + name + "\"'s rect lies outside the " + std::to_string(w) + " x " +
                               std::to_string(h) + " texture or is empty");
        Vector4 border;
        if (s.Find("border")) {
            std::vector<double> b = s.Numbers("border", 4, 0, kMaxTextureSize, "[left, bottom, right, top]");
            // Opposite borders share one side of the rect: left and right its width, bottom and
            // top its height. On a rect 32 wide, 20 + 12 fits exactly and 20 + 13 fails.
            if (b[0] + b[2] > r[2] || b[1] + b[3] > r[3])
                s.Fail("border", "sprite \"" + name + "\"'s borders do not fit its rect");
            border = Vector4(float(b[0]), float(b[1]), float(b[2]), float(b[3]));
        }
        // The centre, as a fraction of the rect, unless the file says otherwise.
        Vector2 pivot(0.5f, 0.5f);
        if (s.Find("pivot")) {
            std::vector<double> p = s.Numbers("pivot", 2, -kMaxPivot, kMaxPivot, "[x, y]");
            pivot = Vector2(float(p[0]), float(p[1]));
        }
        float spritePpu = s.Find("pixelsPerUnit") ? float(s.Number("pixelsPerUnit", 1e-3, kMaxPixelsPerUnit)) : ppu;
        std::unique_ptr<Sprite> sprite;
        // Turns the engine's argument error into a file error that names the file being read. Fail
        // has to leave the function here, or the null sprite would be used below.
        try {
            sprite = Sprite::Create(atlas->texture_.get(), Rect(float(r[0]), float(r[1]), float(r[2]), float(r[3])),
                                    pivot, spritePpu, border);
        } catch (const ArgumentError& err) {
            s.Fail("", err.what());  // rounding to float only; the checks above hold the rules
        }
        sprite->set_name(name);
        // The sprites hold a plain pointer to the texture. texture_ is declared before sprites_,
        // so on destruction the sprites go first.
        atlas->sprites_.push_back(std::move(sprite));
    }
    return atlas;
}

// A linear search with an exact, case-sensitive match.
Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
    for (const auto& s : sprites_)
        if (s->name() == name) return s.get();
    return nullptr;
}

// In file order. The pointers are borrowed: they last as long as the atlas does.
std::vector<Sprite*> SpriteAtlas::GetSprites() const {
    std::vector<Sprite*> out;
    for (const auto& s : sprites_) out.push_back(s.get());
    return out;
}

VANTOR_DEFINE_TYPE(SpriteAtlas, "SpriteAtlas")
void SpriteAtlas::Bind(ClassBuilder<SpriteAtlas>& b) {
    b.Property("tag", &SpriteAtlas::tag)
        .Property("texture", &SpriteAtlas::texture)
        .Property("spriteCount", &SpriteAtlas::spriteCount)
        .Method("GetSprite", [](SpriteAtlas& a, const std::string& n) { return a.GetSprite(n); })
        .Method("GetSprites", &SpriteAtlas::GetSprites);
}

namespace {
// The application's answer to atlas requests, and the atlases answered so far (weak: the loader
// that made one owns it).
struct SpriteAtlasState {
    SpriteAtlasManager::Handler handler;
    std::map<std::string, Ref<SpriteAtlas>, std::less<>> answered;
    std::vector<Ref<Image>> waiting;
    void Clear() {
        handler = nullptr;
        answered.clear();
        waiting.clear();
    }
};
StateSlot<SpriteAtlasState> spriteAtlasState;
SpriteAtlasState& AtlasS() { return spriteAtlasState.Get("SpriteAtlas"); }
}  // namespace

VANTOR_STATE(kSpriteAtlasState, "SpriteAtlas", spriteAtlasState);

void SpriteAtlasManager::SetAtlasRequested(Handler h) {
    AtlasS().handler = std::move(h);
    // Removing the handler leaves the waiting images in the list, where the next handler's retry
    // finds them.
    if (AtlasS().handler) RetryWaiting();
}

bool SpriteAtlasManager::hasHandler() { return bool(AtlasS().handler); }

void SpriteAtlasManager::Await(Image* image) {
    SpriteAtlasState& s = AtlasS();
    // An image is listed once however often it asks, so a retry marks it dirty once.
    for (const Ref<Image>& i : s.waiting)
        if (i.get() == image) return;
    s.waiting.emplace_back(image);
}

void SpriteAtlasManager::RetryWaiting() {
    // The list is taken out of the shared state before the loop, so an image that calls Await
    // while being marked joins the new list and does not disturb this iteration.
    std::vector<Ref<Image>> waiting = std::move(AtlasS().waiting);
    AtlasS().waiting.clear();
    // An image destroyed while it waited reads as null and is dropped.
    for (const Ref<Image>& i : waiting)
        if (Image* image = i.get()) image->SetAllDirty();
}

// Four outcomes: a kept atlas (answered true), no handler (null, false), a handler that answers,
// perhaps with null (true), and a handler that returns without answering (null, false).
SpriteAtlas* SpriteAtlasManager::Request(const std::string& tag, bool* answered) {
    SpriteAtlasState& s = AtlasS();
    if (answered) *answered = false;
    if (auto it = s.answered.find(tag); it != s.answered.end()) {
        if (SpriteAtlas* a = it->second.get()) {
            if (answered) *answered = true;
            return a;
        }
        // The entry's atlas has been destroyed since, so the tag is forgotten and asked for anew.
        s.answered.erase(it);
    }
    if (!s.handler) return nullptr;
    SpriteAtlas* got = nullptr;
    bool called = false;
    Handler h = s.handler;  // the handler may replace itself while it runs
    // The answer writes to this call's locals, so a handler must give it before it returns. One
    // that gets its atlas later leaves the request unanswered and calls RetryWaiting once it can
    // answer. If it answers twice, the last answer counts.
    h(tag, [&](SpriteAtlas* a) {
        got = a;
        called = true;
    });
    // A null answer is not kept, which is why its tag is asked for again next time.
    if (got) AtlasS().answered[tag] = Ref<SpriteAtlas>(got);
    if (answered) *answered = called;
    return got;
}

void RegisterSpriteAtlasDecoder() {
    AssetDecoders::Register("SpriteAtlas", SpriteAtlas::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        // The extension is added before stem() sees the name, so both "Common" and
        // "Common.spriteatlas" give the tag "Common", and "Common.v2" keeps its ".v2".
        std::string file = n.ends_with(".spriteatlas") ? n : n + ".spriteatlas";
        return std::unique_ptr<Object>(SpriteAtlas::Parse(std::string_view((const char*)b.data(), b.size()), file));
    });
}

}  // namespace vantor::engine
