// Attach-point files come from bundles: the reader takes the format's files and refuses anything
// the frame step could read past, and the span search never leaves a point's spans.
#include <gtest/gtest.h>

#include <string>

#include "avatar/animation/AttachPointAnimation.h"
#include "avatar/pendant/PendantController.h"

namespace {

using vantor::avatar::AttachPoints;
using vantor::avatar::CalcLinkID;

// Writes n equal frame elements. n is independent of the count in the root, so a test can make the
// two disagree. The extra text follows the closing quote directly and must start with a space.
std::string Frames(int n, const char* p = "1 2 3", const char* extra = "") {
    std::string s = "<frames>";
    for (int i = 0; i < n; ++i) s += std::string("<f p=\"") + p + "\" r=\"1 0 0 0\"" + extra + "/>";
    return s + "</frames>";
}

// The links and frames are ready-made XML, so an empty string leaves that element out altogether.
std::string Point(const char* name, const std::string& links, const std::string& frames) {
    return std::string("<p name=\"") + name + "\">" + links + frames + "</p>";
}

// The frame count is text, not a number, so that values such as "2x" can be written.
std::string File(const std::string& frames, const std::string& points) {
    return "<?xml version=\"1.0\"?><root frames=\"" + frames + "\">" + points + "</root>";
}

// An id is the last frame of its span: the hand holds frames 0-1 and the empty bone name frame 2.
// That covers exactly three frames, so the same links in a four-frame file are refused.
const std::string kLinks = "<links><l id=\"1\" val=\"Bip001 R Hand\"/><l id=\"2\" val=\"\"/></links>";

TEST(AttachPointParse, ReadsTheFormat) {
    // Has to run before Parse, which looks up the hand's name to fill linkbp.
    vantor::avatar::PendantController::InitStatic();  // the bone-name map
    const std::string text = File("3", Point("weapon_root_04", kLinks, Frames(3, "0.5 -1 2e1", " s=\"2 2 2\"")) +
                                           Point("weapon_root_01", "<links/>", Frames(3)));
    std::string error;
    auto file = AttachPoints::Parse(text, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->nframes, 3);
    const auto& a = *file->apoints[0];
    // Points are stored in file order, while the id comes from the name's number less one: "04" is
    // read first, so it is entry 0 with id 3.
    EXPECT_EQ(a.id, 3);
    ASSERT_EQ(a.links.size(), 2u);
    // A span starts one frame after the previous one ends, so 1 + 1 = 2.
    EXPECT_EQ(a.links[1].sid, 2u);
    // An empty bone name is allowed and stored as -1.
    EXPECT_EQ(int(a.links[1].linkbp), -1);
    EXPECT_NE(int(a.links[0].linkbp), -1);
    // Exponents are accepted: "2e1" is 20.
    EXPECT_FLOAT_EQ(a.frames[0].pos.z, 20);
    EXPECT_FLOAT_EQ(a.frames[0].scale.x, 2);
    // w first: "1 0 0 0" is the identity.
    EXPECT_FLOAT_EQ(a.frames[0].rot.w, 1);
    EXPECT_FLOAT_EQ(a.frames[0].rot.x, 0);
    // Empty "links": one span over every frame on the object's node.
    const auto& b = *file->apoints[1];
    ASSERT_EQ(b.links.size(), 1u);
    // The largest unsigned 32-bit value serves as the end, so the single span covers a file of any
    // length.
    EXPECT_EQ(b.links[0].fid, 4294967295u);
    EXPECT_FALSE(file->apoints[2]);
    // No root element at all: no points, no frames.
    auto empty = AttachPoints::Parse("", &error);
    // Empty text is accepted as an empty file, unlike the broken XML refused in the next test.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->nframes, 0);
}

TEST(AttachPointParse, RefusesFilesTheStepCouldReadPast) {
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += Point("weapon_root_01", "<links/>", Frames(2));
    const struct {
        // A label for the failure output; it is not compared with the parser's message.
        const char* rule;
        // Span ids are unsigned 32-bit: 4294967296 does not fit. 4294967295 fits, but a span after
        // it has nowhere to start, since adding one would wrap to 0.
        std::string text;
    } cases[] = {
        {"not XML", "<root frames=\"2\"><p"},
        {"no frames attribute", "<root><p/></root>"},
        {"zero frames", File("0", "")},
        {"frames not a number", File("2x", "")},
        {"more than six points", File("2", seven)},
        {"name not ending 01-06", File("2", Point("weapon_root_07", "<links/>", Frames(2)))},
        {"name ending 00", File("2", Point("weapon_root_00", "<links/>", Frames(2)))},
        {"one-character name", File("2", Point("1", "<links/>", Frames(2)))},
        {"slot twice", File("2", Point("a_01", "<links/>", Frames(2)) + Point("b_01", "<links/>", Frames(2)))},
        {"no links", File("2", Point("weapon_root_01", "", Frames(2)))},
        {"fewer frame elements", File("3", Point("weapon_root_01", "<links/>", Frames(2)))},
        {"more frame elements", File("1", Point("weapon_root_01", "<links/>", Frames(2)))},
        {"no frames element", File("2", Point("weapon_root_01", "<links/>", ""))},
        {"spans end before the last frame", File("4", Point("weapon_root_01", kLinks, Frames(4)))},
        {"a span ending before it starts",
         File("3", Point("weapon_root_01", "<links><l id=\"2\"/><l id=\"1\"/></links>", Frames(3)))},
        {"a span after the last frame number",
         File("3", Point("weapon_root_01", "<links><l id=\"4294967295\"/><l id=\"1\"/></links>", Frames(3)))},
        {"span id negative", File("3", Point("weapon_root_01", "<links><l id=\"-1\"/></links>", Frames(3)))},
        {"span id too big", File("3", Point("weapon_root_01", "<links><l id=\"4294967296\"/></links>", Frames(3)))},
        {"position short", File("2", Point("weapon_root_01", "<links/>", Frames(2, "1 2")))},
        {"position with double space", File("2", Point("weapon_root_01", "<links/>", Frames(2, "1  2 3")))},
        {"position not a number", File("2", Point("weapon_root_01", "<links/>", Frames(2, "1 a 3")))},
        {"position infinite", File("2", Point("weapon_root_01", "<links/>", Frames(2, "1 inf 3")))},
        {"position trailing text", File("2", Point("weapon_root_01", "<links/>", Frames(2, "1 2 3 4")))},
        {"bad scale", File("2", Point("weapon_root_01", "<links/>", Frames(2, "1 2 3", " s=\"1 1\"")))},
        {"two links elements", File("2", Point("weapon_root_01", "<links/><links/>", Frames(2)))},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a message left by an earlier row cannot pass for this one's.
        std::string error;
        // EXPECT and not ASSERT, so one wrongly accepted row does not hide the others.
        EXPECT_FALSE(AttachPoints::Parse(c.text, &error)) << c.rule;
        EXPECT_FALSE(error.empty()) << c.rule;
    }
}

TEST(AttachPointParse, SpanSearchStaysInsideTheSpans) {
    vantor::avatar::AttachPoint pt;
    // Two touching spans, frames 0-10 and 11-20, with the borders at 10 and 11 tried below.
    pt.links = {{0, 10, 0, vantor::avatar::BodyPoint(8), "R"}, {11, 20, 0, vantor::avatar::BodyPoint(-1), ""}};
    const struct {
        // The index the search starts from, usually the last answer. It is a hint: from span 1,
        // frame 5 still finds span 0.
        int from;
        // Signed and 64 bits wide, so a frame before the start, such as -3, can be passed as it
        // is.
        int64_t frame;
        int span;
    } cases[] = {{0, 0, 0},
                 {0, 10, 0},
                 {0, 11, 1},
                 {1, 5, 0},
                 {0, 20, 1},
                 // Past either end or from an index out of range: the nearest span.
                 {0, 99, 1},
                 {1, -3, 0},
                 {7, 15, 1},
                 {-4, 3, 0}};
    // The result is always a valid index: frame 99 gives the last span, and a start index of 7 or
    // -4 is brought back into range before the search.
    for (const auto& c : cases) EXPECT_EQ(CalcLinkID(pt, c.from, c.frame), c.span) << c.from << " " << c.frame;
}

}  // namespace
