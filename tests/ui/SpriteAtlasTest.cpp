// Sprite atlases: the content file's reader and its bounds, the sprites' UVs, and images that name
// an atlas sprite, looked up through the engine's atlas request when first drawn.
#include "UiFixture.h"

#include <string>

#include "engine/core/Error.h"
#include "engine/runtime/Console.h"
#include "engine/ui/Image.h"
#include "engine/ui/SpriteAtlas.h"

using namespace uitest;

namespace {

// A 256 x 128 texture: "Button" (sliced) in the lower left, "Icon" beside it.
std::string AtlasText(const std::string& sprites = R"(
  {"name": "Button", "rect": [0, 0, 64, 32], "border": [8, 4, 8, 4]},
  {"name": "Icon", "rect": [64, 32, 32, 32], "pivot": [0, 1], "pixelsPerUnit": 50}
)") {
    return "{\"format\": \"vantor-spriteatlas\", \"version\": 1,\n"
           " \"texture\": {\"name\": \"common\", \"size\": [256, 128]},\n"
           " \"sprites\": [" +
           sprites + "]}";
}

TEST(SpriteAtlas, ReadsSpritesWithUVsFromTheRectAndTextureSize) {
    auto atlas = SpriteAtlas::Parse(AtlasText(), "Assets/Atlases/Common.spriteatlas");
    // The tag is the file's name without its folders and extension; images use it to name their
    // atlas.
    EXPECT_EQ(atlas->tag(), "Common");
    ASSERT_EQ(atlas->spriteCount(), 2);
    EXPECT_EQ(atlas->texture()->width(), 256);
    EXPECT_EQ(atlas->texture()->height(), 128);
    EXPECT_EQ(atlas->texture()->name(), "common");
    EXPECT_EQ(atlas->GetSprite("Missing"), nullptr);

    Sprite* button = atlas->GetSprite("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->texture(), atlas->texture());
    // The order is left, bottom, right, top, each divided by the texture's size: 64 / 256 and 32 /
    // 128 both give 0.25.
    EXPECT_EQ(button->outerUV(), Vector4(0, 0, 0.25f, 0.25f));
    // The border moves each edge inwards before the division. The right edge is 64 - 8 = 56 and
    // the top edge 32 - 4 = 28, in pixels of the texture.
    EXPECT_EQ(button->innerUV(), Vector4(8.f / 256, 4.f / 128, 56.f / 256, 28.f / 128));
    EXPECT_EQ(button->pixelsPerUnit(), 100);  // the atlas's default
    EXPECT_EQ(button->pivot(), Vector2(0.5f, 0.5f));

    Sprite* icon = atlas->GetSprite("Icon");
    ASSERT_NE(icon, nullptr);
    // Here the rect does not start at the origin, so its offset counts too: the right edge is (64
    // + 32) / 256 = 0.375 and the top (32 + 32) / 128 = 0.5.
    EXPECT_EQ(icon->outerUV(), Vector4(0.25f, 0.25f, 0.375f, 0.5f));
    auto uv = icon->uv();  // BL, TL, TR, BR
    EXPECT_EQ(uv[1], Vector2(0.25f, 0.5f));
    EXPECT_EQ(uv[3], Vector2(0.375f, 0.25f));
    // A sprite listed without a border gets a zero one, just as Button, listed without a pivot,
    // gets the centre.
    EXPECT_EQ(icon->border(), Vector4());
    EXPECT_EQ(icon->pivot(), Vector2(0, 1));
    EXPECT_EQ(icon->pixelsPerUnit(), 50);

    // A rect reaching the texture's far corner exactly is inside it.
    auto edge = SpriteAtlas::Parse(AtlasText(R"({"name": "All", "rect": [0, 0, 256, 128]})"), "Edge.spriteatlas");
    EXPECT_EQ(edge->GetSprite("All")->outerUV(), Vector4(0, 0, 1, 1));
}

// Each case breaks one rule of the format, and the reader must answer with a FormatError that
// names the file and the line.
TEST(SpriteAtlas, RefusesWhatIsOutOfBoundsAtItsLine) {
    const std::string head = "{\"format\": \"vantor-spriteatlas\", \"version\": 1,\n";
    const std::string tex = " \"texture\": {\"name\": \"t\", \"size\": [64, 32]},\n";
    // The numbers in the cases miss by little. In the 64 x 32 texture a rect at x 32 with width 33
    // ends at 65, and one at y 30 with height 3 ends at 33. Borders of 5 and 4 need 9 pixels of a
    // rect 8 wide.
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // the start of the message
    } cases[] = {
        {"not JSON", "{\n\"format\": ", "A.spriteatlas:2: "},
        {"another format", R"({"format": "vantor-scene", "version": 1})", "A.spriteatlas:1: not a sprite atlas"},
        {"version", "{\"format\": \"vantor-spriteatlas\", \"version\": 2,\n" + tex + " \"sprites\": []}",
         "A.spriteatlas:1: unsupported version (this build reads 1)"},
        {"unknown key", head + tex + " \"sprites\": [],\n \"colour\": 1}", "A.spriteatlas:4: unknown key 'colour'"},
        {"no texture", head + " \"sprites\": []}", "A.spriteatlas:1: needs \"texture\""},
        {"texture of size 0", head + " \"texture\": {\"name\": \"t\", \"size\": [0, 32]}, \"sprites\": []}",
         "A.spriteatlas:2: size holds 0, outside 1..16384"},
        {"texture too large", head + " \"texture\": {\"name\": \"t\", \"size\": [64, 1e9]}, \"sprites\": []}",
         "A.spriteatlas:2: size holds"},
        {"fractional size", head + " \"texture\": {\"name\": \"t\", \"size\": [64.5, 32]}, \"sprites\": []}",
         "A.spriteatlas:2: the texture's size is whole pixels"},
        {"texture without a name", head + " \"texture\": {\"size\": [64, 32]}, \"sprites\": []}",
         "A.spriteatlas:2: name must be a string"},
        {"no sprites", head + " \"texture\": {\"name\": \"t\", \"size\": [64, 32]}}",
         "A.spriteatlas:1: needs \"sprites\""},
        {"a sprite not an object", head + tex + " \"sprites\": [\n 7]}", "A.spriteatlas:4: a sprite is an object"},
        {"rect outside the texture", head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [32, 0, 33, 8]}]}",
         "A.spriteatlas:4: sprite \"a\"'s rect lies outside the 64 x 32 texture"},
        {"rect above the texture", head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, 30, 8, 3]}]}",
         "A.spriteatlas:4: sprite \"a\"'s rect lies outside"},
        {"empty rect", head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, 0, 0, 8]}]}",
         "A.spriteatlas:4: sprite \"a\"'s rect lies outside"},
        {"negative rect", head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [-1, 0, 8, 8]}]}",
         "A.spriteatlas:4: rect holds -1, outside 0..16384"},
        {"rect of three numbers", head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, 0, 8]}]}",
         "A.spriteatlas:4: rect must be [x, y, width, height]"},
        {"rect of strings", head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, \"0\", 8, 8]}]}",
         "A.spriteatlas:4: rect must be"},
        {"borders wider than the rect",
         head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, 0, 8, 8],\n  \"border\": [5, 0, 4, 0]}]}",
         "A.spriteatlas:5: sprite \"a\"'s borders do not fit its rect"},
        {"negative border",
         head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, 0, 8, 8], \"border\": [0, -1, 0, 0]}]}",
         "A.spriteatlas:4: border holds -1"},
        {"pixels per unit 0", head + tex + " \"pixelsPerUnit\": 0, \"sprites\": []}",
         "A.spriteatlas:3: pixelsPerUnit must be a number in"},
        {"pivot far away",
         head + tex + " \"sprites\": [\n {\"name\": \"a\", \"rect\": [0, 0, 8, 8], \"pivot\": [0, 1e30]}]}",
         "A.spriteatlas:4: pivot holds"},
        {"a name twice",
         head + tex +
             " \"sprites\": [{\"name\": \"a\", \"rect\": [0, 0, 8, 8]},\n {\"name\": \"a\", \"rect\": [8, 0, 8, 8]}]}",
         "A.spriteatlas:4: sprite \"a\" is listed twice"},
        {"empty name", head + tex + " \"sprites\": [\n {\"name\": \"\", \"rect\": [0, 0, 8, 8]}]}",
         "A.spriteatlas:4: name must hold 1..256 characters"},
        {"control character in a name",
         head + tex + " \"sprites\": [\n {\"name\": \"a\\u0001\", \"rect\": [0, 0, 8, 8]}]}",
         "A.spriteatlas:4: name may not hold a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            SpriteAtlas::Parse(c.text, "A.spriteatlas");
            // Reached only when the reader accepted the text. The trace above adds which case it
            // was.
            ADD_FAILURE() << "read";
        } catch (const vantor::FormatError& e) {
            // Finding the text at position 0 means the message starts with it, so a case may leave
            // out the end of a message, such as the exact bounds.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }

    std::string many;
    // The loop includes the limit itself, so the list is one sprite too long. The names differ and
    // every rect fits the texture, which leaves the count as the only thing to refuse.
    for (size_t i = 0; i <= SpriteAtlas::kMaxSprites; ++i)
        many += (i ? "," : "") + std::string("{\"name\": \"s") + std::to_string(i) + "\", \"rect\": [0, 0, 1, 1]}";
    EXPECT_THROW(SpriteAtlas::Parse(head + tex + " \"sprites\": [" + many + "]}", "A.spriteatlas"),
                 vantor::FormatError);
}

// The images hold only names. The sprite is found when an image is drawn or asked for it, so the
// atlas may be supplied after the images are set up, and the steps below depend on that order.
TEST(SpriteAtlas, ImagesNameTheirSpriteAndAreAnsweredThroughTheAtlasRequest) {
    auto atlas = SpriteAtlas::Parse(AtlasText(), "Common.spriteatlas");
    GameObject* canvas = ScreenCanvas();
    GameObject* node = Node("Button", canvas, {200, 60});
    auto* img = node->AddComponent<Image>();
    img->set_atlas("Common");
    img->set_spriteName("Button");
    img->set_type(ImageType::Sliced);
    GameObject* other = Node("Icon", canvas, {32, 32});
    auto* icon = other->AddComponent<Image>();
    icon->set_atlas("Common");
    icon->set_spriteName("Icon");
    // Drawn before the application answers atlas requests: plain, then again once it does.
    Pass();
    // With no handler set the image still draws, using the plain white texture. The failed lookup
    // must not be kept as final, or the next pass could not find the sprite.
    EXPECT_EQ(DrawOf(img)->texture, Graphic::whiteTexture());
    std::vector<std::string> asked;
    // The handler answers before it returns, so the sprite is there within the same pass. A null
    // answer says that there is no atlas of that tag.
    SpriteAtlasManager::SetAtlasRequested([&](const std::string& tag, const SpriteAtlasManager::Answer& answer) {
        asked.push_back(tag);
        answer(tag == "Common" ? atlas.get() : nullptr);
    });
    Pass();
    EXPECT_EQ(asked, std::vector<std::string>{"Common"});  // answered once, kept for the second image
    EXPECT_EQ(img->sprite(), atlas->GetSprite("Button"));
    ASSERT_NE(DrawOf(img), nullptr);
    EXPECT_EQ(DrawOf(img)->texture, atlas->texture());
    auto v = RenderDevice::trace().UiVertices(*DrawOf(img));
    // Slicing cuts the sprite into a grid of three by three quads, and 9 x 4 corners make 36
    // vertices.
    ASSERT_EQ(v.size(), 36u);  // sliced by the sprite's border
    // Vertex 2 is the top right corner of the first quad, where the left and bottom borders meet:
    // 8 and 4 pixels in. Vertex 34 is the same corner of the ninth quad (8 x 4 + 2), which is the
    // sprite's own outer corner.
    EXPECT_TRUE(Near(v[2].uv, {8.f / 256, 4.f / 128}));
    EXPECT_TRUE(Near(v[34].uv, {0.25f, 0.25f}));
    auto iv = RenderDevice::trace().UiVertices(*DrawOf(icon));
    // Icon keeps the default type and has no border, so one quad is enough; vertices 0 and 2 are
    // its bottom left and top right.
    ASSERT_EQ(iv.size(), 4u);
    EXPECT_TRUE(Near(iv[0].uv, {0.25f, 0.25f}));
    EXPECT_TRUE(Near(iv[2].uv, {0.375f, 0.5f}));

    // A missing sprite or atlas draws plain, with a warning; renaming looks the sprite up again.
    Console::StartCapture();
    // The atlas is known by now, so only the sprite's name fails here. The third image below fails
    // one step earlier, at the atlas.
    icon->set_spriteName("Nope");
    Pass();
    GameObject* third = Node("Third", canvas);
    auto* lost = third->AddComponent<Image>();
    lost->set_atlas("Gone");
    lost->set_spriteName("Button");
    Pass();
    std::vector<Console::Entry> log = Console::StopCapture();
    EXPECT_EQ(icon->sprite(), nullptr);
    EXPECT_EQ(lost->sprite(), nullptr);
    EXPECT_EQ(DrawOf(lost)->texture, Graphic::whiteTexture());
    // Two passes ran during the capture, yet each failed lookup is logged once, in the order in
    // which the images met it.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, "Image 'Icon': atlas 'Common' has no sprite 'Nope'");
    EXPECT_EQ(log[1].message, "Image 'Third': no sprite atlas 'Gone'");
    // The search for Nope used the atlas already kept, so Common was not requested a second time.
    EXPECT_EQ(asked, (std::vector<std::string>{"Common", "Gone"}));
    icon->set_spriteName("Icon");
    // No pass runs in between: reading the sprite is enough to look the new name up.
    EXPECT_EQ(icon->sprite(), atlas->GetSprite("Icon"));

    // A sprite given in code wins over the names; the atlas gone, its sprites read as null.
    auto own = Sprite::Create(atlas->texture(), Rect(0, 0, 8, 8));
    // The atlas and sprite names set earlier stay on the image, so this shows which of the two
    // sources is preferred.
    img->set_sprite(own.get());
    EXPECT_EQ(img->sprite(), own.get());
    // Icon found its sprite in this atlas just above, so an image must notice that a sprite it has
    // already looked up is gone.
    atlas.reset();
    EXPECT_EQ(icon->sprite(), nullptr);
    // Nothing is checked afterwards: the pass only has to get through drawing the images once the
    // atlas no longer exists.
    Pass();
}

}  // namespace
