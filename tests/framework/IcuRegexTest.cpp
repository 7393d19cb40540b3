// Matching with groups on ICU: spans in UTF-16 units, groups that take no part, the single-line
// option, and the time limit that stops a runaway search.
#include <gtest/gtest.h>

#include "framework/data/IcuRegex.h"

namespace {

using vantor::CoreFoundation::IcuRegex;
using Spans = std::vector<IcuRegex::Span>;

TEST(IcuRegex, MatchesGiveEveryMatchWithItsGroups) {
    struct Case {
        std::u16string pattern, text;
        bool dotAll;
        int groups;
        Spans want;
    } cases[] = {
        {u"a(.)(x)?", u"ab a\nc ac", false, 2, {{0, 2}, {1, 2}, {-1, -1}, {7, 9}, {8, 9}, {-1, -1}}},
        {u"a(.)(x)?",
         u"ab a\nc ac",
         true,
         2,
         {{0, 2}, {1, 2}, {-1, -1}, {3, 5}, {4, 5}, {-1, -1}, {7, 9}, {8, 9}, {-1, -1}}},
        // Offsets count UTF-16 units: the emoji before the match takes two.
        {u"<(.+?)>", u"\U0001F600<ok>", true, 1, {{2, 6}, {3, 5}}},
        {u"z", u"abc", true, 0, {}},
    };
    Spans out{{9, 9}};  // reused: emptied first
    for (const Case& c : cases) {
        IcuRegex re(c.pattern, c.dotAll, 0);
        EXPECT_TRUE(re.Matches(c.text, out));
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(re.groupCount(), c.groups);
    }
}

TEST(IcuRegex, ASearchOverTheTimeLimitGivesNoMatches) {
    std::u16string text = u"<type=1";
    for (int i = 0; i < 300; ++i) text += u" color=a param=b tag=c txt=d";
    IcuRegex limited(u"<type=(.+?) color=(.+?) param=(.+?) tag=(.+?) txt=(.+?) />", true, 5);
    Spans out;
    EXPECT_FALSE(limited.Matches(text, out));
    EXPECT_TRUE(out.empty());
    // The same pattern still matches a normal line afterwards.
    EXPECT_TRUE(limited.Matches(u"<type=1 color=a param=b tag=c txt=d />", out));
    EXPECT_EQ(out.size(), 6u);
}

}  // namespace
