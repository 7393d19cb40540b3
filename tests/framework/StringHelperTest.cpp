/*
 * Pins the exact results of text helpers (prefix and equality tests, hashing, unique names, line
 * breaks, byte order marks, patterns) and of the general helpers in CoreUtility. Comparison and
 * hash are checked together, because a hashed set needs equal names to hash alike. The last test
 * works on shared state, namely the quit hook, the platform, console capture and the app services,
 * so its steps depend on their order: the hook is cleared before the platform cases, so that Quit
 * is seen without it.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "framework/helpers/CoreUtility.h"
#include "framework/data/EncodeHelper.h"
#include "framework/data/IcuLibrary.h"
#include "framework/helpers/StringHelper.h"
#include "support/FakeServices.h"

using namespace vantor;
using namespace vantor::CoreFoundation;

TEST(StringHelper, PrefixSuffixAndFolding) {
    EXPECT_FALSE(StringHelper::StartsWith("ab", "abc"));
    EXPECT_TRUE(StringHelper::StartsWith("abc", ""));
    EXPECT_TRUE(StringHelper::EndsWith("abc", ""));
    EXPECT_FALSE(StringHelper::EndsWith("abc", "B"));
    EXPECT_TRUE(StringHelper::IStartsWith("ABCdef", "abc"));
    EXPECT_TRUE(StringHelper::IEndsWith("abcDEF", "def"));
    // Prefix tests fold ASCII capitals only; equality folds every letter.
    EXPECT_FALSE(StringHelper::IStartsWith("Éa", "éa"));
    EXPECT_TRUE(StringHelper::IEquals("É", "é"));
    EXPECT_TRUE(StringHelper::IEquals("Straße", "STRAßE"));
    EXPECT_FALSE(StringHelper::IEquals("a", "ab"));
    EXPECT_TRUE(StringHelper::IEquals("", ""));
    EXPECT_EQ(StringHelper::IIndexOf("xxHello", "hELLO"), 2);
    EXPECT_EQ(StringHelper::IIndexOf("éÉx", "éX"), 2);  // byte offset of the second letter
    EXPECT_EQ(StringHelper::IIndexOf("abc", "d"), -1);
    EXPECT_TRUE(StringHelper::IContains("Scene/Persist", "PERSIST"));
}

TEST(StringHelper, LowerHashAndComparer) {
    EXPECT_EQ(StringHelper::LowerHashCode(""), 0);
    // The hash folds case first, then takes hash * 31 + character at each step: 97, then 97 * 31 +
    // 98 = 3105, then 3105 * 31 + 99 = 96354.
    EXPECT_EQ(StringHelper::LowerHashCode("ABC"), 96354);
    EXPECT_EQ(StringHelper::LowerHashCode("abc"), 96354);
    EXPECT_NE(StringHelper::LowerHashCode("a\\b"), StringHelper::LowerHashCode("a/b"));
    EXPECT_EQ(StringHelper::LowerHashCode(u"aBc"), 96354);

    // Names equal under the comparer hash alike, so hashed sets see one name.
    const auto& c = IgnoreCaseComparer::Default();
    EXPECT_EQ(c.GetHashCode("ABC"), StringHelper::LowerHashCode("abc"));
    EXPECT_TRUE(c.Equals("Émile", "émile"));
    EXPECT_EQ(c.GetHashCode("Émile"), c.GetHashCode("émile"));
    std::unordered_set<std::string, IgnoreCaseComparer::Hash, IgnoreCaseComparer::Equal> set{"Émile.txt", "ÉMILE.TXT",
                                                                                             "b"};
    EXPECT_EQ(set.size(), 2u);
}

// ASCII text is folded without ICU: every ASCII character must fold as ICU folds it, in both the
// comparison and the hash, next to text that does go through ICU.
TEST(StringHelper, AsciiFoldingAgreesWithIcu) {
    const IgnoreCaseComparer& cmp = IgnoreCaseComparer::Default();
    // Starts at 1 to leave out the zero character and stops at 0x7F, the last code that is a
    // single byte in UTF-8.
    for (char32_t c = 1; c < 0x80; ++c) {
        // ICU supplies the expected folding, one character at a time, so the check does not repeat
        // the helper's own rule.
        const std::string plain(1, char(c)), folded(1, char(Icu().foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)));
        EXPECT_TRUE(StringHelper::IEquals(plain, folded)) << int(c);
        EXPECT_EQ(cmp.GetHashCode(plain), cmp.GetHashCode(folded)) << int(c);
        EXPECT_EQ(StringHelper::IIndexOf(plain, folded), 0) << int(c);
    }
    EXPECT_TRUE(StringHelper::IEquals("ÄBc", "äbC"));
    EXPECT_EQ(cmp.GetHashCode("ÄBc"), cmp.GetHashCode("äbC"));
}

TEST(StringHelper, UniqueName) {
    // A number after the last space is a counter. With one, the result moves on even if the name
    // is free: "Item 3" gives "Item 4", or "Item 5" when 4 is taken. Without one, the name is kept
    // when free; otherwise " 1", " 2" and so on are tried until a free one turns up.
    struct Case {
        std::vector<std::string> names;
        const char* name;
        const char* want;
    } cases[] = {
        {{}, "Item", "Item"},
        {{"Item"}, "Item", "Item 1"},
        {{"Item", "Item 1"}, "Item", "Item 2"},
        {{}, "Item 3", "Item 4"},
        {{"Item 4"}, "Item 3", "Item 5"},
        {{"A b"}, "A b", "A b 1"},  // "b" is no counter
        {{}, "X +5", "X 6"},  // a signed counter
        {{}, "X -2", "X -1"},
        {{}, "X 2 ", "X 2 "},  // the text after the last space is empty
        {{}, "X 2147483647", "X -2147483648"},  // the counter wraps like a 32-bit integer
    };
    for (auto& c : cases) EXPECT_EQ(StringHelper::UniqueName(c.names, c.name), c.want) << c.name;

    struct Named {
        std::string n;
    };
    std::vector<Named> objs{{"Node"}, {"Node 1"}};
    EXPECT_EQ(StringHelper::UniqueName<Named>(objs, "Node", [](const Named& o) { return o.n; }), "Node 2");
    // Without a function to read the names, the result is empty text, not the name passed in.
    EXPECT_EQ(StringHelper::UniqueName<Named>(objs, "Node", nullptr), "");
}

TEST(StringHelper, WrapsBomsAndRegex) {
    // CR LF becomes one break and a lone CR or LF one each, so the run \n, \r, \r\n before d turns
    // into three.
    EXPECT_EQ(StringHelper::AdjustWrap("a\r\nb\rc\n\r\r\nd"), "a\nb\nc\n\n\nd");

    using B = std::vector<uint8_t>;
    EXPECT_EQ(StringHelper::TrimBom(B{0xFF, 0xFE}, StringHelper::kUtf16LeBom), B{});
    EXPECT_EQ(StringHelper::TrimBom(B{0xFF}, StringHelper::kUtf16LeBom), B{0xFF});
    EXPECT_EQ(StringHelper::TrimBom(B{0xEF, 0xBB, 0xBF, 'a'}, StringHelper::kUtf8Bom), B{'a'});
    EXPECT_EQ(StringHelper::TrimBom(B{0xEF, 0xBB}, StringHelper::kUtf8Bom), (B{0xEF, 0xBB}));
    const StringHelper::Mark marks[] = {StringHelper::kUtf16BeBom, StringHelper::kUtf8Bom};
    // The marks are tried as a list: the first does not fit these bytes, the second does and is
    // cut off.
    EXPECT_EQ(StringHelper::TrimBom(B{0xEF, 0xBB, 0xBF, 'z'}, marks), B{'z'});
    EXPECT_EQ(StringHelper::TrimBom(std::string("\xEF\xBB\xBFhi"), StringHelper::kUtf8Bom), "hi");
    EXPECT_EQ(StringHelper::TrimBom(std::string("\xEF\xBB\xBFhi"), StringHelper::Mark{}), "\xEF\xBB\xBFhi");
    EXPECT_EQ(StringHelper::TrimBom(B{0xFF, 0xFE, 'a', 0}, *EncodeHelper::GetEncoder(2)), (B{'a', 0}));
    EXPECT_EQ(StringHelper::TrimBom(B{0xFF, 0xFE}, *EncodeHelper::GetEncoder(1)), (B{0xFF, 0xFE}));  // GBK: no mark

    // Blank text is refused whatever the pattern: ".*" on its own would match three spaces.
    EXPECT_FALSE(StringHelper::RegexMatch("   ", ".*"));
    EXPECT_TRUE(StringHelper::RegexMatch(" a1 ", "[0-9]"));
    EXPECT_THROW(StringHelper::RegexMatch("a", "("), ArgumentError);
    EXPECT_TRUE(StringHelper::CheckIsUrl("http://example.com/a/b?x=1"));
    EXPECT_TRUE(StringHelper::CheckIsUrl("https://user:pw@10.0.0.1:8080/"));
    EXPECT_TRUE(StringHelper::CheckIsUrl("ftp://localhost"));
    EXPECT_FALSE(StringHelper::CheckIsUrl("file://example.com"));
    EXPECT_FALSE(StringHelper::CheckIsUrl("http://256.1.1.1x"));
}

TEST(CoreUtility, ComparisonsAndTypeTests) {
    // Equal values give -1 by default, and the fourth argument replaces that result: 0 makes the
    // second call give 0. In the fourth call 1 < 2 already decides, so 7 is not used.
    EXPECT_EQ(CoreUtility::CompareTo(1, 1, 0), -1);
    EXPECT_EQ(CoreUtility::CompareTo(1, 1, 0, 0), 0);
    EXPECT_EQ(CoreUtility::CompareTo(2, 1, 0), 1);
    EXPECT_EQ(CoreUtility::CompareTo(1, 2, 0, 7), -1);
    EXPECT_EQ(CoreUtility::CompareTo(1.0f, 1.0f), -1);
    EXPECT_TRUE(CoreUtility::Compare(3, 5, CompareMethod::Less));
    EXPECT_FALSE(CoreUtility::Compare(3, 5, CompareMethod::GreaterEqual));
    EXPECT_TRUE(CoreUtility::Compare(std::string("a"), std::string("a"), CompareMethod::Equal));
    EXPECT_FALSE(CoreUtility::Compare(3, 5, static_cast<CompareMethod>(9)));

    using engine::Variant;
    EXPECT_TRUE(CoreUtility::Is<bool>(Variant(true)));
    EXPECT_FALSE(CoreUtility::Is<bool>(Variant()));
    // The second argument is the value to expect: it must match in both kind and content, so false
    // equals false here, while the text "1" is not the number 1 below.
    EXPECT_TRUE(CoreUtility::Is<bool>(Variant(false), false));
    EXPECT_FALSE(CoreUtility::Is<int>(Variant("1"), 1));
    EXPECT_TRUE(CoreUtility::Is<engine::Object*>(Variant(), static_cast<engine::Object*>(nullptr)));
    EXPECT_EQ(CoreUtility::As<engine::Object>(Variant()), nullptr);

    EXPECT_TRUE(CoreUtility::IsSourceAssetByExt(".PNG"));
    // The dot is part of the extension, while its case does not matter.
    EXPECT_FALSE(CoreUtility::IsSourceAssetByExt("png"));
    EXPECT_TRUE(CoreUtility::Equals(nullptr, nullptr));
    std::vector<engine::ObjectRef> a(2), b(1);
    EXPECT_FALSE(CoreUtility::Equals(&a, &b));
    EXPECT_FALSE(CoreUtility::Equals(&a, nullptr));
}

TEST(CoreUtility, MakeDictionaryAndHooks) {
    auto m = CoreUtility::MakeDictionary<std::string, std::string>({"a", "b"}, {"1", "2"});
    EXPECT_EQ(m.at("b"), "2");
    try {
        CoreUtility::MakeDictionary<std::string, int>({"a", "b"}, {1, 2, 3});
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Key of the number not equal to value of the number");
    }
    EXPECT_THROW((CoreUtility::MakeDictionary<std::string, int>({"a", "a"}, {1, 2})), ArgumentError);

    int quits = 0;
    // The hook captures the local counter by reference, so it has to be removed before the test
    // returns; that also lets the calls below show what Quit does by platform.
    CoreUtility::quitImpl() = [&] { ++quits; };
    CoreUtility::Quit();
    EXPECT_EQ(quits, 1);
    CoreUtility::quitImpl() = nullptr;
    using vantor::engine::Application;
    using vantor::engine::RuntimePlatform;
    vantor::engine::Console::StartCapture();
    Application::SetPlatform(RuntimePlatform::LinuxEditor);
    CoreUtility::Quit();
    // In the editor Quit only logs; the request flag is set later, once the platform is Android.
    EXPECT_FALSE(Application::quitRequested());
    auto logs = vantor::engine::Console::StopCapture();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message, "Can not quit in the editor.");
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(CoreUtility::IsMobile());
    Application::SetPlatform(RuntimePlatform::Android);
    EXPECT_TRUE(CoreUtility::IsMobile());
    CoreUtility::Quit();
    EXPECT_TRUE(Application::quitRequested());

    std::vector<bool> gcs;
    vantor::testing::FakeAppServices services;
    // gcs is declared before services, so it outlives the callback that refers to it. Each call
    // passes its flag through unchanged.
    services.scriptCollector.collect = [&](bool deep) { gcs.push_back(deep); };
    CoreUtility::GCCollect(true);
    CoreUtility::GCCollect(false);
    EXPECT_EQ(gcs, (std::vector<bool>{true, false}));
}
