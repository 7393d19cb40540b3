// Flipping and rolling texts: the glyph classes and the glyph steps, frame by frame.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/player/Player.h"
#include "engine/runtime/Time.h"
#include "ui/widgets/RollTexts.h"

namespace {

using namespace uitest;
using vantor::ui::UIFlipText;
namespace glyphs = vantor::ui::glyphs;

// The class numbers seen here are 0 for digits and number signs, 1 for small letters and also the
// space and the full stop, 2 for capitals, and 3 for the rest, such as Ж and 玄.
TEST(GlyphClasses, NumbersLettersAndWideCharacters) {
    struct Case {
        char16_t c;
        int cls;
    } cases[] = {{u'7', 0}, {u'٣', 0}, {u'½', 0}, {u'²', 0}, {u'a', 1},  {u'z', 1}, {u' ', 1},
                 {u'.', 1}, {u'ß', 1}, {u'Q', 2}, {u'À', 2}, {u'玄', 3}, {u'Ж', 3}, {u'Ⅻ', 3}};
    for (const Case& c : cases) EXPECT_EQ(glyphs::ClassOf(c.c), c.cls) << int(c.c);
    // The emoji takes two UTF-16 units, so the round trip also proves that a surrogate pair joins
    // into one character again.
    EXPECT_EQ(glyphs::ToUtf8(glyphs::ToUtf16("a玄😀")), "a玄😀");
}

class FlipText : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        GameObject* go = Node("Flip");
        flip = go->AddComponent<UIFlipText>();
    }
    void TearDown() override { Time::UseManualClock(); }
    // What the text shows after each frame of 0.25 s while it flips (at most `limit` frames).
    std::vector<std::string> Shown(int limit = 200) {
        std::vector<std::string> out;
        std::string last = flip->text();
        // The first frame runs even when no flip is under way yet. After that the loop ends with
        // the flip, and the limit keeps one that never ends from hanging the test.
        for (int i = 0; i < limit && (i == 0 || flip->flipping()); ++i) {
            player.RunFrame();
            clock->Advance(0.25);
            // Only changes are recorded, so a glyph that stays for two frames of 0.25 s appears
            // once in the list.
            if (flip->text() != last) out.push_back(last = flip->text());
        }
        return out;
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
    UIFlipText* flip = nullptr;
};

TEST_F(FlipText, StepsOneGlyphPerHalfSecondAndContinuesWhereItStopped) {
    flip->set_text("0");
    flip->set_text("5");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    flip->set_text("3");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"6", "7", "8", "9", "0", "1", "2", "3"}));
    EXPECT_FALSE(flip->flipping());
}

TEST_F(FlipText, ARunEndingAtNineRestartsAtZeroAndAStrangeLetterRunsTheSetTwice) {
    flip->set_text("9");
    Shown();
    flip->set_text("2");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"0", "1", "2"}));

    // The set holds only a to i, so z is never met: two rounds of nine glyphs pass and z follows
    // as the nineteenth.
    flip->set_text("z");
    std::vector<std::string> want;
    for (int round = 0; round < 2; ++round)
        for (char c = 'a'; c <= 'i'; ++c) want.push_back(std::string(1, c));
    want.push_back("z");
    EXPECT_EQ(Shown(), want);
}

TEST_F(FlipText, EachPositionStepsOnItsOwnAndAnEmptyTextEndsTheFlip) {
    flip->set_text("A1");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A0", "A1"}));
    // The letter reaches C after three steps and waits there while the digit takes ten.
    flip->set_text("C1");
    // Each position goes on from its own glyph: the letter from A, the unchanged digit from 2
    // round its set back to 1.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2", "B3", "C4", "C5", "C6", "C7", "C8", "C9", "C0", "C1"}));
    flip->set_text("9");
    player.RunFrame();
    clock->Advance(0.25);
    flip->set_text("");
    EXPECT_EQ(flip->destString(), "");
    Shown();
    EXPECT_FALSE(flip->flipping());
}

}  // namespace
