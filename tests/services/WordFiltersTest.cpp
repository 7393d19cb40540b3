// The scripts' word filters: FilterHelper's longest-first, case-blind masking over a "\r\n" word
// list, StringHelper's shared filter set once, and the sensitive-word list split at every line end.
#include <gtest/gtest.h>

#include "services/modules/WordFilters.h"

namespace {

using vantor::services::FilterHelper;
using vantor::services::WordFilterModules;

TEST(FilterHelper, MasksLongestWordFirstIgnoringCase) {
    struct Case {
        const char* words;
        const char* text;
        const char* masked;
        bool contains;
    };
    const Case cases[] = {
        {"abc", "xyABCzw", "xy***zw", true},  // capitals against a lower-case word
        {"ab\r\nabcd", "abcde", "****e", true},  // longest first
        {"ab", "abab", "****", true},  // matches never overlap
        {"ABC", "xxabcxx", "xx***xx", true},  // the word's own case does not matter either
        {"abc\r\ncd", "abcd", "***d", true},  // no word is looked for inside a masked span
        {"\xC3\x89t\xC3\xA9", "un \xC3\xA9T\xC3\x89 chaud", "un *** chaud", true},  // beyond ASCII
        {"a\nb", "a\nb a", "*** a", true},  // a lone line feed stays inside its word
        {"a\nb", "ab", "ab", false},
        {"abc", "", "", false},
        {"", "abc", "abc", false},
    };
    for (const Case& c : cases) {
        FilterHelper f;
        f.LoadWords(c.words);
        EXPECT_EQ(f.Filter(std::string_view(c.text), u'*'), c.masked) << c.words << " / " << c.text;
        EXPECT_EQ(f.ContainFilterWord(std::string_view(c.text)), c.contains) << c.words << " / " << c.text;
    }
}

TEST(FilterHelper, KeepsTheFirstOfTwoCaseVariantsAndBucketsSharingACode) {
    FilterHelper f;
    // U+0861 and 'a' share the bucket 97 (2145 mod 2048): the whole-word test tells them apart.
    f.LoadWords("Abc\r\nabc\r\n\xE0\xA1\xA1z\r\naz");
    EXPECT_EQ(f.Filter(std::string_view("abc az \xE0\xA1\xA1z"), u'#'), "### ## ##");

    // Reloading replaces the words; an empty path keeps them.
    f.LoadWords("zz");
    EXPECT_EQ(f.Filter(std::string_view("abc zz"), u'*'), "abc **");
    f.LoadDictionary();
    EXPECT_EQ(f.Filter(std::string_view("zz"), u'*'), "**");
}

TEST(StringHelperModule, FiltersOnlyAfterInitAndPlainNamesAreWholeText) {
    EXPECT_EQ(WordFilterModules::FilterString("abc"), "abc");
    EXPECT_FALSE(WordFilterModules::ContainFilterWord("abc"));

    const std::pair<const char*, bool> names[] = {
        {"Abc_09", true}, {"", false}, {"ab c", false}, {"abc\n", false}, {"\xC3\xA9t\xC3\xA9", false}};
    for (auto [name, plain] : names) EXPECT_EQ(WordFilterModules::IsOnlyEnglishAndNum(name), plain) << name;
}

}  // namespace
