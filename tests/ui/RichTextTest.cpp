// Chat texts with emoji and links, through the real frame loop: the markup's conversion, the
// placeholders' corners handed to the scene's emoji manager, link boxes and underlines from the
// text mesh, taps on links, the measure-then-apply cache, and markup from other players that does
// not parse.
#include <chrono>

#include "PointerFixture.h"
#include "engine/runtime/Console.h"
#include "engine/ui/SpriteAsset.h"
#include "ui/widgets/RichText.h"

namespace uitest {
namespace {

using vantor::ui::EmojiManager;
using vantor::ui::HrefInfo;
using vantor::ui::RichTextComponent;
using vantor::ui::SpriteGraphic;
using vantor::ui::TextRichData;
using ExTemp = RichTextComponent::ExTemp;

// Atlas 3: "smile" with one frame, "wave" with three.
const char* kAtlas = R"({"format": "vantor-emojiatlas", "version": 1, "id": 3,
  "texture": {"name": "Faces", "size": [64, 64]},
  "frames": [{"id": 0, "tag": "smile", "rect": [0, 0, 16, 16]},
             {"id": 1, "tag": "wave", "rect": [0, 16, 16, 16]},
             {"id": 2, "tag": "wave", "rect": [16, 16, 16, 16]},
             {"id": 3, "tag": "wave", "rect": [32, 16, 16, 16]}]})";

std::string Emoji(const std::string& tag, const std::string& atlas = "3") {
    return "<type=1 color=#000000 param=" + atlas + " tag=" + tag + " txt=x />";
}
std::string Link(const std::string& color, const std::string& param, const std::string& txt,
                 const std::string& type = "2") {
    return "<type=" + type + " color=" + color + " param=" + param + " tag=x txt=" + txt + " />";
}

class RichTextTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        atlas = SpriteAsset::Parse(kAtlas, "Faces.emojiatlas");
        GameObject* g = Node("Emoji", canvas, {1280, 720});
        graphic = g->AddComponent<SpriteGraphic>();
        graphic->set_asset(atlas.get());
        GameObject* m = GameObject::Create("EmojiManager");
        manager = m->AddComponent<EmojiManager>();
        manager->spriteGraphics.emplace_back(graphic);
        other = SpriteAsset::Parse(std::string(kAtlas).replace(std::string(kAtlas).find("\"id\": 3"), 7, "\"id\": 4"),
                                   "Hands.emojiatlas");
        otherGraphic = Node("Emoji4", canvas, {1280, 720})->AddComponent<SpriteGraphic>();
        otherGraphic->set_asset(other.get());
        manager->spriteGraphics.emplace_back(otherGraphic);
        Frames(1);  // the manager starts: the atlas registers
        text = MakeText("Line");
    }
    // A rich text of font size 20 in a 400 x 100 box at the canvas centre, in a "Cell" under "List".
    RichTextComponent* MakeText(const char* name, Vector2 size = {400, 100}) {
        GameObject* list = Node("List", canvas, {400, 400});
        GameObject* cell = Node("Cell", list, {400, 100});
        GameObject* go = Node(name, cell, size);
        auto* t = go->AddComponent<RichTextComponent>();
        t->set_fontSize(20);
        return t;
    }
    // Sets (converting) and runs two frames: the canvas pass builds the mesh, the manager's
    // step the atlas's.
    void Show(RichTextComponent* t, const std::string& s) {
        t->SetText(s, nullptr);
        Frames(2);
    }
    const std::vector<UIVertex>& Mesh(RichTextComponent* t) const { return t->canvasRenderer()->vertices(); }

    std::unique_ptr<SpriteAsset> atlas, other;  // atlases 3 and 4
    SpriteGraphic* graphic = nullptr;
    SpriteGraphic* otherGraphic = nullptr;
    EmojiManager* manager = nullptr;
    RichTextComponent* text = nullptr;
};

TEST_F(RichTextTest, ChatEmojiBecomesAnEmptyPlaceholderWhoseCornersTheAtlasDraws) {
    Show(text, "ab" + Emoji("wave") + "c");
    EXPECT_EQ(text->text(), "ab<quad size=30 width=1 />c");
    ASSERT_EQ(text->listTagInfo.size(), 1u);
    const auto& tag = *text->listTagInfo[0];
    EXPECT_EQ(tag.Id, 3);
    EXPECT_EQ(tag.tag, "wave");
    EXPECT_EQ(tag.index, 2 * 4);
    ASSERT_EQ(tag.UVs.size(), 3u);
    EXPECT_EQ(tag.UVs[1], atlas->mapSpriteGroup().at("wave").listSpriteInfor[1].uv);

    // The placeholder quad in the text's mesh: 30 high and wide, clear, and its corners stored
    // in world space.
    const auto& v = Mesh(text);
    ASSERT_GE(v.size(), size_t(tag.index + 4));
    EXPECT_NEAR(v[size_t(tag.index)].position.y - v[size_t(tag.index) + 3].position.y, 30, 1e-3);
    EXPECT_NEAR(v[size_t(tag.index) + 1].position.x - v[size_t(tag.index)].position.x, 30, 1e-3);
    EXPECT_EQ(v[size_t(tag.index)].color.a, 0);
    EXPECT_EQ(v[size_t(tag.index)].uv0, Vector2(0, 0));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(tag.Pos[size_t(k)], text->transform()->TransformPoint(v[size_t(tag.index + k)].position));

    // The atlas draws it in one batch at those corners.
    EXPECT_EQ(text->lastRenderIndexs, std::vector<int>{3});
    EXPECT_EQ(manager->TextCount(3), 1);
    const TraceUiDraw* d = DrawOf(graphic);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->vertexCount, 4);
}

TEST_F(RichTextTest, ALinkIsColouredUnderlinedAndATapOnItRaisesItsParameter) {
    std::vector<std::string> clicks;
    text->onHrefClick.AddListener([&](std::string p) { clicks.push_back(p); });
    Show(text, "Hi " + Link("#FF0000", "42", "Go") + "!");
    EXPECT_EQ(text->text(), "Hi <color=#FF0000>Go</color>!");
    ASSERT_EQ(text->listHrefInfos.size(), 1u);
    const HrefInfo& h = *text->listHrefInfos[0];
    const int g = int(std::string("Hi <color=#FF0000>").size());  // where G is
    EXPECT_EQ(h.startIndex, 4 * g);
    EXPECT_EQ(h.endIndex, 4 * (g + 2) - 1);
    EXPECT_EQ(h.param, "42");
    EXPECT_EQ(h.color, Color(1, 0, 0, 1));

    // One box over the two glyphs (each 10 wide, 20 high), and an underline quad below it.
    ASSERT_EQ(h.boxes.size(), 1u);
    const auto& v = Mesh(text);
    EXPECT_EQ(h.boxes[0].x, v[size_t(h.startIndex)].position.x);
    EXPECT_NEAR(h.boxes[0].width, 20, 1e-3);
    EXPECT_NEAR(h.boxes[0].height, 20, 1e-3);
    const int chars = int(text->text().size());
    ASSERT_EQ(int(v.size()), chars * 4 + 4);
    const UIVertex& under = v[size_t(chars) * 4];
    EXPECT_EQ(under.color, Color32(255, 0, 0, 255));
    EXPECT_NEAR(under.position.y, h.boxes[0].y - 0.5f, 1e-3);
    EXPECT_NEAR(v[size_t(chars) * 4 + 2].position.x - under.position.x, 20, 1e-3);

    // Taps through the event system: on the link, then on plain text beside it.
    Vector2 mid = h.boxes[0].center();
    Tap(mid);
    Tap(Vector2(v[0].position.x + 2, mid.y));
    EXPECT_EQ(clicks, std::vector<std::string>{"42"});
}

TEST_F(RichTextTest, EachMarkupKindConvertsItsOwnPattern) {
    struct Case {
        ExTemp kind;
        std::string in, out;
        int links, emoji;
    } cases[] = {
        // Links only: the last group is lazy, so the link is one character; what lies before a link
        // is dropped.
        {ExTemp::Href, "xx color=#00FF00 param=a txt=Hello", "<color=#00FF00>H</color>ello", 1, 0},
        // Emoji only, with the text around and between tags copied once, unknown ones as written.
        {ExTemp::Emoji, "A<quad tag=smile tpId=3 />B<quad tag=nope tpId=3 />C<quad tag=smile tpId=9 />D",
         "A<quad size=30 width=1 />B<quad tag=nope tpId=3 />C<quad tag=smile tpId=9 />D", 0, 1},
        {ExTemp::Chat, "A" + Emoji("smile") + "B" + Emoji("nope") + "C" + Emoji("smile", "9") + "D" + Emoji("wave"),
         "A<quad size=30 width=1 />B" + Emoji("nope") + "C" + Emoji("smile", "9") + "D<quad size=30 width=1 />", 0, 2},
        {ExTemp::Chat, "line\n" + Link("#00FF00", "p", "a\nb"), "line\n<color=#00FF00>a\nb</color>", 1, 0},
    };
    for (const Case& c : cases) {
        RichTextComponent* t = MakeText("Kind");
        t->exType = c.kind;
        Console::StartCapture();
        t->SetText(c.in, nullptr);
        auto log = Console::StopCapture();
        EXPECT_EQ(t->text(), c.out) << c.in;
        EXPECT_EQ(int(t->listHrefInfos.size()), c.links) << c.in;
        EXPECT_EQ(int(t->listTagInfo.size()), c.emoji) << c.in;
        if (c.in.find("nope") != std::string::npos) {
            int missingEmoji = 0, missingAtlas = 0;
            for (auto& e : log) {
                missingEmoji += e.message == "没有表情nope+List";  // the text's grandparent
                missingAtlas += e.message == "没有图集：9";
            }
            EXPECT_EQ(missingEmoji, 1) << c.in;
            EXPECT_EQ(missingAtlas, 1) << c.in;
        }
    }
    // The emoji after an unknown one still points at its own placeholder.
    RichTextComponent* t = MakeText("Index");
    t->SetText("A" + Emoji("nope") + "B" + Emoji("smile"), nullptr);
    EXPECT_EQ(t->listTagInfo[0]->index, 4 * int(("A" + Emoji("nope") + "B").size()));
}

TEST_F(RichTextTest, AWrappedLinkGetsABoxAndAnUnderlinePerLine) {
    RichTextComponent* t = MakeText("Narrow", {100, 100});  // ten characters of 10 a line
    Show(t, "abcdefg " + Link("#0000FF", "w", "hi jklmnop"));  // wraps after "hi "
    ASSERT_EQ(t->listHrefInfos.size(), 1u);
    const HrefInfo& h = *t->listHrefInfos[0];
    ASSERT_EQ(h.boxes.size(), 2u);
    EXPECT_GT(h.boxes[0].y, h.boxes[1].y);  // the second line is lower
    EXPECT_LT(h.boxes[1].x, h.boxes[0].x);
    EXPECT_EQ(int(Mesh(t).size()), int(t->text().size()) * 4 + 8);
    // A tap on the second line's part raises it too.
    std::vector<std::string> clicks;
    t->onHrefClick.AddListener([&](std::string p) { clicks.push_back(p); });
    Vector2 local = h.boxes[1].center();
    Tap(Vector2(t->transform()->TransformPoint(Vector3(local.x, local.y, 0)).x - 640,
                t->transform()->TransformPoint(Vector3(local.x, local.y, 0)).y - 360));
    EXPECT_EQ(clicks, std::vector<std::string>{"w"});
}

TEST_F(RichTextTest, TheSameInputConvertsOnceAndAMeasuredResultAppliesWithoutParsing) {
    const std::string line = "hey " + Emoji("smile") + Link("#FF0000", "7", "go");
    text->SetText(line, nullptr);
    text->SetText(line, nullptr);
    EXPECT_EQ(text->conversionCount(), 1);
    EXPECT_EQ(text->text(), "hey <quad size=30 width=1 /><color=#FF0000>go</color>");
    EXPECT_EQ(text->mTempText, line);

    // A measuring component lays out but draws nothing, and sends nothing to the manager.
    RichTextComponent* measure = MakeText("Measure");
    std::shared_ptr<TextRichData> data = measure->GetPreferredHeight(line);
    Frames(2);
    EXPECT_FALSE(measure->isRefresh);
    EXPECT_TRUE(Mesh(measure).empty());
    EXPECT_GT(measure->preferredHeight(), 20);  // the 30-high placeholder
    EXPECT_TRUE(measure->lastRenderIndexs.empty());
    EXPECT_EQ(data->text, text->text());
    ASSERT_EQ(data->tags.size(), 1u);
    ASSERT_EQ(data->hrefs.size(), 1u);

    // A list cell takes the result as it is: no conversion, the records shared.
    RichTextComponent* cell = MakeText("Shown");
    cell->SetText("", data);
    Frames(2);
    EXPECT_EQ(cell->conversionCount(), 0);
    EXPECT_EQ(cell->text(), data->text);
    EXPECT_EQ(cell->listTagInfo[0].get(), data->tags[0].get());
    EXPECT_FALSE(Mesh(cell).empty());
    EXPECT_EQ(cell->lastRenderIndexs, std::vector<int>{3});
    EXPECT_EQ(cell->listHrefInfos[0]->boxes.size(), 1u);

    // Measuring again and then SetText on the same text draws again.
    measure->SetText(line, nullptr);
    Frames(1);
    EXPECT_TRUE(measure->isRefresh);
    EXPECT_FALSE(Mesh(measure).empty());
    EXPECT_EQ(measure->conversionCount(), 1);
}

TEST_F(RichTextTest, DisablingRemovesTheTextsEmojiAndEnablingBringsThemBackEachAtlasWithItsOwn) {
    Show(text, Emoji("wave") + Emoji("smile"));
    EXPECT_EQ(DrawOf(graphic)->vertexCount, 8);
    text->set_enabled(false);
    Frames(2);
    EXPECT_EQ(manager->TextCount(3), 0);
    EXPECT_TRUE(text->lastRenderIndexs.empty());
    EXPECT_EQ(graphic->meshInfo(), nullptr);
    text->set_enabled(true);
    Frames(2);
    EXPECT_EQ(manager->TextCount(3), 1);
    EXPECT_EQ(DrawOf(graphic)->vertexCount, 8);

    // Emoji of two atlases: each atlas draws only its own. Moving to the other atlas only leaves
    // the first.
    Show(text, Emoji("wave") + Emoji("smile", "4") + Emoji("smile"));
    EXPECT_EQ(text->lastRenderIndexs, (std::vector<int>{3, 4}));
    EXPECT_EQ(DrawOf(graphic)->vertexCount, 8);
    EXPECT_EQ(DrawOf(otherGraphic)->vertexCount, 4);
    Show(text, Emoji("wave", "4"));
    EXPECT_EQ(manager->TextCount(3), 0);
    EXPECT_EQ(graphic->meshInfo(), nullptr);
    EXPECT_EQ(DrawOf(otherGraphic)->vertexCount, 4);

    // A text that loses its emoji leaves the atlas; destroying one leaves it too.
    Show(text, "plain");
    EXPECT_EQ(manager->TextCount(3), 0);
    Show(text, Emoji("smile"));
    EXPECT_EQ(manager->TextCount(3), 1);
    Destroy(text->gameObject());
    Frames(2);
    EXPECT_EQ(manager->TextCount(3), 0);
}

TEST_F(RichTextTest, MarkupThatDoesNotParseStaysAsWrittenAndIsLogged) {
    struct Case {
        ExTemp kind;
        std::string in, kept;  // the line starts with `kept` once converted
    } cases[] = {
        {ExTemp::Chat, Link("#FF0000", "1", "go", "x"), "a " + Link("#FF0000", "1", "go", "x")},  // the type
        {ExTemp::Chat, Link("#GG0000", "1", "go"), "a " + Link("#GG0000", "1", "go")},  // the colour
        {ExTemp::Chat, Link("#FF00", "1", "go"), "a " + Link("#FF00", "1", "go")},
        {ExTemp::Chat, Emoji("smile", "three"), "a " + Emoji("smile", "three")},  // the atlas id
        {ExTemp::Emoji, "<quad tag=smile tpId=3.5 />", "a <quad tag=smile tpId=3.5 />"},
        {ExTemp::Emoji, "<quad tag=smile tpId=3% />", "a <quad tag=smile tpId=3% />"},
        // Links only: the match (its text one character) as written, what came before dropped.
        {ExTemp::Href, "color=red param=1 txt=go", "color=red param=1 txt=g"},
    };
    for (const Case& c : cases) {
        RichTextComponent* t = MakeText("Broken");
        t->exType = c.kind;
        Console::StartCapture();
        t->SetText("a " + c.in + " " + Link("#00FF00", "ok", "b"), nullptr);
        auto log = Console::StopCapture();
        EXPECT_EQ(t->text().rfind(c.kept, 0), 0u) << t->text();
        EXPECT_TRUE(t->listTagInfo.empty()) << c.in;
        int warned = 0;
        for (auto& e : log) warned += e.message.find("does not parse") != std::string::npos;
        EXPECT_EQ(warned, 1) << c.in;
    }
    // The good link after a broken one still converts.
    RichTextComponent* t = MakeText("After");
    t->SetText(Link("#FF0000", "1", "go", "x") + Link("#00FF00", "ok", "b"), nullptr);
    ASSERT_EQ(t->listHrefInfos.size(), 1u);
    EXPECT_EQ(t->listHrefInfos[0]->param, "ok");
}

TEST_F(RichTextTest, ALineWhoseMatchingRunsOverTheTimeLimitIsShownAsGiven) {
    // Five lazy groups and no closing " />": the search tries every split of the repeats.
    std::string line = "<type=1";
    for (int i = 0; i < 300; ++i) line += " color=a param=b tag=c txt=d";
    Console::StartCapture();
    auto start = std::chrono::steady_clock::now();
    text->SetText(line, nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto log = Console::StopCapture();
    EXPECT_EQ(text->text(), line);
    EXPECT_TRUE(text->listTagInfo.empty());
    EXPECT_LT(seconds, 5.0);
    int warned = 0;
    for (auto& e : log) warned += e.message.find("time limit") != std::string::npos;
    EXPECT_EQ(warned, 1);
}

TEST_F(RichTextTest, WithoutAManagerEmojiLinesStayAsGivenAndLinksStillWork) {
    Destroy(manager->gameObject());
    Frames(1);
    RichTextComponent* t = MakeText("Alone");
    Frames(1);
    EXPECT_EQ(t->mEmojiManager.get(), nullptr);
    Console::StartCapture();
    t->SetText("x" + Emoji("smile") + Link("#FF0000", "1", "go"), nullptr);
    EXPECT_EQ(t->text(), "x" + Emoji("smile") + Link("#FF0000", "1", "go"));
    EXPECT_TRUE(t->listHrefInfos.empty());
    t->SetText(Link("#FF0000", "1", "go"), nullptr);
    Frames(1);
    auto log = Console::StopCapture();
    EXPECT_EQ(t->listHrefInfos.size(), 1u);
    EXPECT_EQ(t->listHrefInfos[0]->boxes.size(), 1u);
    int null = 0;
    for (auto& e : log) null += e.message == "mEmojiManager is null";
    EXPECT_EQ(null, 2);  // the conversion and the mesh
}

}  // namespace
}  // namespace uitest
