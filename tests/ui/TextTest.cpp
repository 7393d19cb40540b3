// The text generator of the built-in font: one quad per character in order, tags included, and
// bounded rich-text markup.
#include "UiFixture.h"

#include <set>

#include "engine/ui/Text.h"

using namespace uitest;

namespace {

// The corners are in the generator's vertex order, clockwise from the top left.
struct Quad {
    Vector3 tl, tr, br, bl;
    // A tag or a space still has its four vertices, but they collapse, so opposite corners
    // coincide.
    bool visible() const { return !(tl == br); }
    float width() const { return tr.x - tl.x; }
    // y grows upwards, so the top is the larger value.
    float height() const { return tl.y - bl.y; }
};

Quad QuadAt(const TextGenerator& g, int i) {
    auto& v = g.verts();
    // Four vertices per character: character 24 starts at vertex 96.
    size_t k = size_t(i) * 4;
    return {v[k].position, v[k + 1].position, v[k + 2].position, v[k + 3].position};
}

std::set<int> Visible(const TextGenerator& g) {
    std::set<int> out;
    for (int i = 0; i < g.characterCount(); ++i)
        if (QuadAt(g, i).visible()) out.insert(i);
    return out;
}

TextGenerationSettings Settings(Rect r = Rect(0, 0, 100, 50)) {
    TextGenerationSettings s;
    s.fontSize = 10;
    s.rect = r;
    // Low enough for the markup cases to reach: a size of 9999 is cut to 300, and a third nested
    // tag stays plain text.
    s.limits.maxSize = 300;
    s.limits.maxDepth = 2;
    return s;
}

// Quads and visible indices count code points with the tags included. In "<b>a</b>" the opening
// tag is 0 to 2, the letter 3 and the closing tag 4 to 7: 8 quads, one visible.
struct MarkupCase {
    const char* text;
    int quads;
    std::set<int> visible;
};

TEST(TextGenerator, EveryCharacterIsOneQuadAndTagsAreDegenerate) {
    const MarkupCase cases[] = {
        {"ab", 2, {0, 1}},
        {"a b", 3, {0, 2}},
        {"<b>a</b>", 8, {3}},
        {"<color=#ff0000>r</color>", 24, {15}},
        {"<quad size=20 width=2 />x", 25, {0, 24}},
        {"<b>a</i>", 8, {3, 4, 5, 6, 7}},  // a closing tag that does not match is plain text
        {"<size=9999>a</size>", 19, {11}},
        {"a<", 2, {0, 1}},
        {"<foo>a", 6, {0, 1, 2, 3, 4, 5}},
        {"<b><i><b>x", 10, {6, 7, 8, 9}},  // past the nesting cap of 2: plain
        {"<size=abc>a", 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", 2, {0, 1}},  // two code points
    };
    // One generator serves all the cases, so each Populate must replace the previous result.
    TextGenerator g;
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.text);
        g.Populate(c.text, Settings());
        EXPECT_EQ(g.characterCount(), c.quads);
        EXPECT_EQ(Visible(g), c.visible);
    }
}

TEST(TextGenerator, QuadsSizesAndColoursComeFromTheMarkup) {
    TextGenerator g;
    g.Populate("ab", Settings());
    Quad a = QuadAt(g, 0), b = QuadAt(g, 1);
    // Top left, top right, bottom right, bottom left; 5 x 10 cells from the rect's top left.
    EXPECT_EQ(a.tl, Vector3(0, 50, 0));
    EXPECT_EQ(a.tr, Vector3(5, 50, 0));
    EXPECT_EQ(a.br, Vector3(5, 40, 0));
    EXPECT_EQ(a.bl, Vector3(0, 40, 0));
    EXPECT_EQ(b.tl, Vector3(5, 50, 0));

    g.Populate("<quad size=20 width=2 />x", Settings());
    // The width is a factor on the size: 20 * 2 = 40 wide and 20 high. The whole tag draws as the
    // quad of its first character, and the x after it starts at 40.
    EXPECT_FLOAT_EQ(QuadAt(g, 0).width(), 40);
    EXPECT_FLOAT_EQ(QuadAt(g, 0).height(), 20);
    EXPECT_FLOAT_EQ(QuadAt(g, 24).tl.x, 40);

    g.Populate("<size=9999>a</size>", Settings());
    EXPECT_FLOAT_EQ(QuadAt(g, 11).height(), 300);  // clamped to the limit

    g.Populate("<color=#ff0000>r</color>g", Settings());
    // The opening tag is 15 characters long, so r is character 15; g, after the closing tag, is
    // character 24 and back to white.
    EXPECT_EQ(g.verts()[15 * 4].color, Color32(255, 0, 0, 255));
    EXPECT_EQ(g.verts()[24 * 4].color, Color32(255, 255, 255, 255));
}

TEST(TextGenerator, WrapsAlignsTruncatesAndMeasures) {
    TextGenerator g;
    // A width of 20 holds four cells of 5, so "abc " fills the first line and "def" starts the
    // second at character 4.
    auto s = Settings(Rect(0, 0, 20, 50));
    g.Populate("abc def", s);
    ASSERT_EQ(g.lines().size(), 2u);
    EXPECT_EQ(g.lines()[1].startChar, 4);
    EXPECT_EQ(QuadAt(g, 4).tl, Vector3(0, 40, 0));
    EXPECT_FLOAT_EQ(g.preferredWidth(), 35);
    EXPECT_FLOAT_EQ(g.preferredHeight(), 10);

    s = Settings();
    s.alignment = TextAnchor::MiddleCenter;
    g.Populate("ab", s);
    // The text is 10 x 10 in a 100 x 50 rect: left edge (100 - 10) / 2 = 45, top edge 50 - 20 =
    // 30.
    EXPECT_EQ(QuadAt(g, 0).tl, Vector3(45, 30, 0));
    s.alignment = TextAnchor::LowerRight;
    g.Populate("ab", s);
    EXPECT_EQ(QuadAt(g, 1).br, Vector3(100, 0, 0));

    s = Settings(Rect(0, 0, 100, 15));
    g.Populate("a\nb", s);
    EXPECT_EQ(Visible(g), (std::set<int>{0}));  // the second line does not fit
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.lineSpacing = 2;
    g.Populate("a\nb", s);
    // Character 1 is the line break, which has a quad but shows nothing.
    EXPECT_EQ(Visible(g), (std::set<int>{0, 2}));
    // The glyph is 10 high and sits at the bottom of its 20-high line, so its top is at -15, not
    // -5.
    EXPECT_FLOAT_EQ(QuadAt(g, 2).tl.y, -15);  // lines 20 high: the second spans -5 to -25
}

TEST(TextGenerator, TheTextComponentDrawsItsQuadsAndReportsPreferredSizes) {
    GameObject* canvas = ScreenCanvas();
    auto* text = Node("Label", canvas, {100, 20})->AddComponent<Text>();
    text->set_fontSize(20);
    text->set_text("<b>Go</b>");
    // At size 20 a cell is 10 wide; the two letters count and the tags add nothing.
    EXPECT_FLOAT_EQ(text->preferredWidth(), 20);
    EXPECT_FLOAT_EQ(text->preferredHeight(), 20);
    Pass();
    auto v = Screens(DrawOf(text));
    ASSERT_EQ(v.size(), 9u * 4);
    // The label is 100 x 20 around the screen centre (640, 360), which puts its top left corner at
    // (590, 370).
    EXPECT_TRUE(Near(v[3 * 4], {640 - 50, 360 + 10}));  // "G" at the rect's top left
    // The limits are reached through the class, not through one component. They are set before the
    // new text so that its size of 40 is cut to 12.
    Text::richTextLimits().maxSize = 12;
    text->set_text("<size=40>G</size>");
    Pass();
    v = Screens(DrawOf(text));
    // The opening tag takes characters 0 to 8, so G is character 9; its height is the top left y
    // less the bottom left y.
    EXPECT_FLOAT_EQ(v[9 * 4].y - v[9 * 4 + 3].y, 12);
}

}  // namespace
