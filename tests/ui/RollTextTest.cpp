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
using vantor::ui::UIRollText;
namespace glyphs = vantor::ui::glyphs;

TEST(GlyphClasses, NumbersLettersAndWideCharacters) {
    struct Case {
        char16_t c;
        int cls;
    } cases[] = {{u'7', 0}, {u'٣', 0}, {u'½', 0}, {u'²', 0}, {u'a', 1},  {u'z', 1}, {u' ', 1},
                 {u'.', 1}, {u'ß', 1}, {u'Q', 2}, {u'À', 2}, {u'玄', 3}, {u'Ж', 3}, {u'Ⅻ', 3}};
    for (const Case& c : cases) EXPECT_EQ(glyphs::ClassOf(c.c), c.cls) << int(c.c);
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
        for (int i = 0; i < limit && (i == 0 || flip->flipping()); ++i) {
            player.RunFrame();
            clock->Advance(0.25);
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

class RollText : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        roll = Node("Roll", nullptr, {100, 40})->AddComponent<UIRollText>();
        roll->width = 20;
    }
    void TearDown() override { Time::UseManualClock(); }
    // The glyphs reel 0 is filled with while it spins, in order.
    std::string Spin(int limit = 400) {
        std::string out, last = roll->texts()[0]->items[1]->text();
        for (int i = 0; i < limit && roll->updatingCount() > 0; ++i) {
            clock->Advance(0.02);
            player.RunFrame();
            if (roll->updatingCount() == 0) break;  // the stop rotates the items once more
            const std::string now = roll->texts()[0]->items[1]->text();
            if (now != last) out += last = now;
        }
        return out;
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
    UIRollText* roll = nullptr;
};

TEST_F(RollText, TheFirstTextShowsAtOnceThenEveryReelSpinsAndAnUnchangedDigitGoesRoundItsSet) {
    roll->set_text("5");
    EXPECT_EQ(roll->updatingCount(), 0);
    EXPECT_EQ(roll->texts()[0]->items[0]->text(), "5");
    roll->set_text("5");
    EXPECT_EQ(roll->updatingCount(), 1);
    EXPECT_EQ(Spin(), "6789012345");
    EXPECT_EQ(roll->updatingCount(), 0);
    // At rest: the item showing the target sits in its place again.
    EXPECT_EQ(static_cast<RectTransform*>(roll->texts()[0]->items[0]->transform())->anchoredPosition().y, 0);
    EXPECT_EQ(roll->texts()[0]->items[0]->text(), "5");
}

TEST_F(RollText, CellsFollowTheAlignmentAndAZeroStepShowsAtOnce) {
    struct Case {
        TextAnchor align;
        std::vector<float> starts;
    } cases[] = {{TextAnchor::UpperCenter, {-30, -10, 10}},
                 {TextAnchor::UpperLeft, {-50, -30, -10}},
                 {TextAnchor::UpperRight, {-10, 10, 30}},
                 {TextAnchor::MiddleCenter, {-50, -30, -10}}};
    for (const Case& c : cases) {
        roll->align = c.align;
        roll->set_text("123");
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(roll->texts()[i]->cellStart(), c.starts[i]) << int(c.align) << i;
    }
    // Fewer characters: the reels beyond are hidden, not dropped.
    roll->onceRollMs = 0;
    roll->set_text("7");
    EXPECT_EQ(roll->updatingCount(), 0);
    EXPECT_EQ(roll->texts().size(), 3u);
    EXPECT_FALSE(roll->texts()[2]->items[0]->gameObject()->activeSelf());
    EXPECT_EQ(UIRollText::StringToArray("a玄1"), (std::vector<std::string>{"a", "玄", "1"}));
}

}  // namespace

namespace {

using namespace uitest;
using vantor::ui::UILineRollText;

class LineRoll : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        line = Node("Line", nullptr, {100, 30})->AddComponent<UILineRollText>();
    }
    void TearDown() override { Time::UseManualClock(); }
    // The lines rolled in, in order.
    std::vector<std::string> Roll(int limit = 2000) {
        std::vector<std::string> out;
        std::string last = line->item(1)->text();
        for (int i = 0; i < limit && line->changeing(); ++i) {
            clock->Advance(0.02);
            player.RunFrame();
            if (!line->changeing()) break;
            if (line->item(1)->text() != last) out.push_back(last = line->item(1)->text());
        }
        return out;
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
    UILineRollText* line = nullptr;
};

TEST_F(LineRoll, EachStepMovesOneLineAndAdvancesEveryDifferingCharacterUntilTheTextShows) {
    line->set_text("a2");
    EXPECT_EQ(Roll(), (std::vector<std::string>{"a0", "a1", "a2"}));
    EXPECT_FALSE(line->changeing());
    EXPECT_EQ(line->item(0)->text(), "a2");
    EXPECT_EQ(static_cast<RectTransform*>(line->item(0)->transform())->anchoredPosition().y, 0);
    EXPECT_EQ(line->itemHeigh(), 40);
}

TEST_F(LineRoll, SkippingOrAZeroStepShowsTheTextAtOnce) {
    for (bool zeroStep : {false, true}) {
        line->skipOnceRoll = !zeroStep;
        line->onceRollMs = zeroStep ? 0 : 600;
        line->set_text(zeroStep ? "77" : "42");
        EXPECT_FALSE(line->changeing());
        EXPECT_EQ(line->item(0)->text(), zeroStep ? "77" : "42");
        EXPECT_FALSE(line->skipOnceRoll);
    }
}

}  // namespace
