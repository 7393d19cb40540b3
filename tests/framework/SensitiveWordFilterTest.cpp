#include <gtest/gtest.h>

#include "framework/tools/SensitiveWordFilter.h"

using vantor::CoreFoundation::SensitiveWordFilter;

namespace {

SensitiveWordFilter Loaded(std::vector<std::u16string> words, bool process = false, char16_t mask = u'*') {
    SensitiveWordFilter f;
    f.LoadDictionary(words, mask, process);
    return f;
}

}  // namespace

TEST(SensitiveWordFilter, MasksCaseAndSpacedLetters) {
    SensitiveWordFilter f = Loaded({u"bad"});
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"BaD", u"***"},
        {u"b a d", u"*****"},  // inner spaces are masked with the word
        {u" bad", u" ***"},  // a leading space is not part of the word
        {u"b\ta\u3000d!", u"*****!"},  // any white space, not just ' '
        {u"badbad", u"******"},  // adjacent words both masked
        {u"ba", u"ba"},  // a word running past the end never matches
        {u"bax bad", u"bax ***"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.ReplaceSensitiveWord(c.in), c.out) << std::string(c.in.begin(), c.in.end());
        EXPECT_EQ(f.HasSensitiveWord(c.in), c.in != c.out);
    }
}

TEST(SensitiveWordFilter, UpperCaseLexiconWordNeverMatches) {
    SensitiveWordFilter f = Loaded({u"Bad"});
    EXPECT_FALSE(f.HasSensitiveWord(u"Bad"));
    EXPECT_FALSE(f.HasSensitiveWord(u"bad"));
}

TEST(SensitiveWordFilter, ProcessPutsLongerWordsBeforeTheirPrefixes) {
    EXPECT_EQ(Loaded({u"ab", u"abc"}, true).ReplaceSensitiveWord(u"abc"), u"***");
    EXPECT_EQ(Loaded({u"ab", u"abc"}, false).ReplaceSensitiveWord(u"abc"), u"**c");
}

TEST(SensitiveWordFilter, LoadsOnceButTakesEveryMaskCharacter) {
    SensitiveWordFilter f;
    EXPECT_FALSE(f.HasSensitiveWord(u"bad"));  // nothing loaded
    EXPECT_EQ(f.ReplaceSensitiveWord(u"bad"), u"bad");
    f.LoadDictionary(nullptr, u'#', false);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(f.replaceChar(), u'#');
    f.LoadDictionary({u"", u"bad", u""}, u'*', false);  // empty lexicon lines are ignored
    f.LoadDictionary({u"evil"}, u'-', false);
    EXPECT_EQ(f.ReplaceSensitiveWord(u"bad evil"), u"--- evil");
}

TEST(SensitiveWordFilter, EveryUtf16UnitIsSafe) {
    // U+FFFF both as the first unit of a word and at every scanned position of a text.
    SensitiveWordFilter f = Loaded({std::u16string(1, u'\uFFFF') + u"x", u"\uFFFE"});
    std::u16string text = u"a\uFFFF\uFFFFx\uFFFE";
    EXPECT_TRUE(f.HasSensitiveWord(text));
    EXPECT_EQ(f.ReplaceSensitiveWord(text), u"a\uFFFF***");
    std::u16string all;
    for (uint32_t u = 0; u < 65536; ++u) all.push_back(char16_t(u));
    EXPECT_TRUE(f.HasSensitiveWord(all));
}

TEST(SensitiveWordFilter, Utf8FormsKeepNonAsciiText) {
    SensitiveWordFilter f;
    f.LoadDictionaryUtf8({"坏蛋", "bad"}, u'*', true);
    EXPECT_EQ(f.ReplaceSensitiveWordUtf8("你是坏 蛋, BAD!"), "你是***, ***!");
    EXPECT_FALSE(f.HasSensitiveWord(std::string_view("好人")));
}

TEST(SensitiveWordFilter, BuffersGrowAndShrinkingTextsStayCorrect) {
    SensitiveWordFilter f = Loaded({u"bad"});
    EXPECT_EQ(f.ReplaceSensitiveWord(u"a long line with bad in it"), u"a long line with *** in it");
    // A shorter text after a longer one must not see the old tail.
    EXPECT_EQ(f.ReplaceSensitiveWord(u"ba"), u"ba");
    EXPECT_FALSE(f.HasSensitiveWord(u"b"));
}
