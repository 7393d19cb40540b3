/*
 * Masks or detects listed words in text, for scripts that make their own filter and for two shared
 * filters kept in a state slot. FilterHelper splits a word list, folds its case and spreads the
 * words over buckets by first unit; a text is then folded the same way and walked position by
 * position, with MatchAt searching one bucket at each. A bucket is sorted when it is first
 * searched after loading, so even a lookup can change the filter. The shared filters are filled by
 * their Init calls, and later Init calls leave the loaded list in place.
 */
#include "services/modules/WordFilters.h"

#include <algorithm>
#include <optional>

#include "assets/AssetManager.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "framework/data/EncodeHelper.h"
#include "framework/helpers/StringHelper.h"
#include "framework/tools/SensitiveWordFilter.h"

namespace vantor::services {

using CoreFoundation::StringHelper;

namespace {

constexpr const char* kFilterScriptName = "GameWorld.Luas.Proxies.FilterHelper";

// Different first units can share a bucket: 'a' (97) and U+0861 (2145) both give 97. The bucket
// only narrows the search, so MatchAt still compares whole words.
size_t BucketOf(char16_t folded) { return size_t(folded) % FilterHelper::dictSize; }

// Folds unit by unit, so `out` has the length of `text` and an index means the same place in both.
// Filter relies on this when it finds a match in the folded text and overwrites the original at
// the same position.
void FoldInto(std::u16string_view text, std::u16string& out) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i] = StringHelper::FoldUnit(text[i]);
}

struct WordFilterState {
    std::optional<FilterHelper> stringFilter;  // StringHelper's, made by the first InitStringFilter
    // Kept beside the filter, not in it, so it can be set before InitStringFilter and changed at
    // any time after; FilterString reads it on each call.
    char16_t filterReplaceChar = u'*';
    std::optional<CoreFoundation::SensitiveWordFilter> sensitive;  // made on first use
};
engine::StateSlot<WordFilterState> wordFilterState;
WordFilterState& FilterS() { return wordFilterState.Get("WordFilters"); }

CoreFoundation::SensitiveWordFilter& Sensitive() {
    auto& s = FilterS();
    if (!s.sensitive) s.sensitive.emplace();
    return *s.sensitive;
}

}  // namespace

VANTOR_STATE(kWordFiltersState, "WordFilters", wordFilterState);

// ---- FilterHelper

void FilterHelper::LoadDictionary() {
    if (dictionaryPath_.empty()) return;
    LoadWords(assets::AssetManager::LoadText(dictionaryPath_));
}

void FilterHelper::LoadWords(std::string_view utf8) {
    // A load replaces the whole lexicon; words of an earlier list do not survive it.
    for (auto& g : lexicon_) g.reset();
    std::u16string folded;
    size_t start = 0;
    // `<=` lets the last piece through when the text does not end in a line break. For "a\r\nb"
    // the pieces start at 0 and 3, then `start` becomes 6, past the size of 4, and the loop ends.
    while (start <= utf8.size()) {
        size_t end = utf8.find("\r\n", start);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view piece = utf8.substr(start, end - start);
        start = end + 2;
        // Blank lines must go before the bucket is chosen, since that reads the first unit of the
        // word.
        if (piece.empty()) continue;
        std::u16string word = CoreFoundation::Utf8ToUtf16(piece);
        FoldInto(word, folded);
        auto& group = lexicon_[BucketOf(folded[0])];
        if (!group) group = std::make_unique<WordGroup>();
        // The first of two spellings differing only in case is the one kept.
        if (std::find(group->folded.begin(), group->folded.end(), folded) != group->folded.end()) continue;
        group->words.push_back(std::move(word));
        // Copied, not moved: `folded` is the buffer reused for the next word. `words` and `folded`
        // must grow together, as MatchAt sorts them by one shared index order.
        group->folded.push_back(folded);
        // New words go at the end, so the longest-first order no longer holds; MatchAt restores it
        // before its next search of this bucket.
        group->needUpdate = true;
    }
}

size_t FilterHelper::MatchAt(const std::u16string& folded, size_t pos) {
    WordGroup* group = lexicon_[BucketOf(folded[pos])].get();
    if (!group) return 0;
    if (group->needUpdate) {
        // Longest first; equal lengths keep the list's order, so the outcome does not depend on
        // the sort.
        std::vector<size_t> order(group->words.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return group->words[a].size() > group->words[b].size(); });
        // `sorted` starts with needUpdate false, so assigning it to the group also clears the flag
        // and the sort runs once per load.
        WordGroup sorted;
        for (size_t i : order) {
            sorted.words.push_back(std::move(group->words[i]));
            sorted.folded.push_back(std::move(group->folded[i]));
        }
        *group = std::move(sorted);
    }
    std::u16string_view rest = std::u16string_view(folded).substr(pos);
    // The first hit is the longest because of the order: with "ab" and "abc" listed, "abcd" gives
    // 3, not 2.
    for (const auto& w : group->folded)
        if (rest.starts_with(w)) return w.size();
    return 0;
}

// Each unit of a match becomes one `replaceChar`, so the length in UTF-16 units stays the same.
// With "ab" and "abc" listed and '*', "xABCab" has no match at 0, three units at 1 and two at 4,
// and comes out as "x*****".
std::u16string FilterHelper::Filter(std::u16string_view text, char16_t replaceChar) {
    if (text.empty()) return {};
    std::u16string out(text);
    FoldInto(text, folded_);
    // Matching reads folded_ while the replacements go into `out`, so a written `replaceChar`
    // cannot become part of a later match. After a hit the walk jumps past the whole word, so
    // matches do not overlap.
    for (size_t pos = 0; pos < out.size();) {
        size_t n = MatchAt(folded_, pos);
        if (n == 0) {
            ++pos;
            continue;
        }
        std::fill_n(out.begin() + std::ptrdiff_t(pos), n, replaceChar);
        pos += n;
    }
    return out;
}

bool FilterHelper::ContainFilterWord(std::u16string_view text) {
    if (text.empty()) return false;
    FoldInto(text, folded_);
    for (size_t pos = 0; pos < folded_.size(); ++pos)
        if (MatchAt(folded_, pos) != 0) return true;
    return false;
}

std::string FilterHelper::Filter(std::string_view utf8, char16_t replaceChar) {
    // The converted text is a temporary that lives until the full expression ends, which covers
    // the inner Filter call that views it.
    return CoreFoundation::Utf16ToUtf8(Filter(std::u16string_view(CoreFoundation::Utf8ToUtf16(utf8)), replaceChar));
}

bool FilterHelper::ContainFilterWord(std::string_view utf8) {
    return ContainFilterWord(std::u16string_view(CoreFoundation::Utf8ToUtf16(utf8)));
}

VANTOR_DEFINE_SYSTEM_TYPE(FilterHelper, "FilterHelper", void)
void FilterHelper::Bind(engine::ClassBuilder<FilterHelper>& b) {
    // `New` takes no argument or a path, and neither form loads words: the script has to call
    // LoadDictionary itself. The replacement character arrives as a number, 42 for '*', and is cut
    // to 16 bits.
    b.ScriptName(kFilterScriptName)
        .StaticMethod("New", [] { return std::make_shared<FilterHelper>(); })
        .StaticMethod("New", [](const std::string& path) { return std::make_shared<FilterHelper>(path); })
        .Property(
            "DictionaryPath", [](FilterHelper& f) { return f.DictionaryPath(); },
            [](FilterHelper& f, const std::string& p) { f.SetDictionaryPath(p); })
        .Method("LoadDictionary", [](FilterHelper& f) { f.LoadDictionary(); })
        .Method("Filter", [](FilterHelper& f, const std::string& text,
                             int replaceChar) { return f.Filter(std::string_view(text), char16_t(replaceChar)); })
        .Method("ContainFilterWord",
                [](FilterHelper& f, const std::string& text) { return f.ContainFilterWord(std::string_view(text)); });
    // Any other number of arguments to the constructor gets the constructor's own message.
    for (size_t n = 2; n <= 16; ++n)
        b.RawMethod(
            "New", true, std::vector<engine::ParamInfo>(n), true,
            [](void*, std::span<const engine::Variant>, std::vector<engine::Variant>&) {
                throw ArgumentError(std::string("invalid arguments to ctor method: ") + kFilterScriptName + ".New");
            });
}

// ---- StringHelper and SensitiveWordInstance

bool WordFilterModules::IsOnlyEnglishAndNum(std::string_view text) {
    // An empty name is refused explicitly because all_of answers true for an empty range. The
    // underscore counts as allowed, so "ab_9" passes and "a b" does not; bytes of non-ASCII UTF-8
    // characters fall outside the ranges and fail too.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void WordFilterModules::InitStringFilter(const std::string& filterFile) {
    auto& s = FilterS();
    // The first call decides the word list; later calls return without looking at their path.
    if (s.stringFilter) return;
    s.stringFilter.emplace(filterFile);
    s.stringFilter->LoadDictionary();
}

std::string WordFilterModules::FilterString(const std::string& text) {
    auto& s = FilterS();
    // Before InitStringFilter the text comes back unchanged, and ContainFilterWord likewise
    // answers false.
    return s.stringFilter ? s.stringFilter->Filter(std::string_view(text), s.filterReplaceChar) : text;
}

bool WordFilterModules::ContainFilterWord(const std::string& text) {
    auto& s = FilterS();
    return s.stringFilter && s.stringFilter->ContainFilterWord(std::string_view(text));
}

void WordFilterModules::SetFilterReplaceChar(char16_t c) { FilterS().filterReplaceChar = c; }

void WordFilterModules::InitSensitiveWord(const std::string& filePath) {
    auto& filter = Sensitive();
    if (filter.loaded()) return;  // the filter takes one word list per process
    std::string text = assets::AssetManager::LoadText("LuaScripts/" + filePath);
    // Every CR and every LF ends a word; the empty pieces stay and the filter skips them.
    std::vector<std::string> words;
    size_t start = 0;
    // Runs one step past the last character so that the final word is stored without a line break
    // after it. "ab\r\ncd" gives "ab", "" and "cd", the empty piece coming from between CR and LF.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    filter.LoadDictionaryUtf8(words, u'*', false);
}

std::string WordFilterModules::ConvertSensitiveWord(const std::string& input) {
    // Works on the shared filter whether or not InitSensitiveWord has run; Sensitive() makes it if
    // needed.
    return Sensitive().ReplaceSensitiveWordUtf8(input);
}

bool WordFilterModules::HasSensitiveWord(const std::string& input) {
    return Sensitive().HasSensitiveWord(std::string_view(input));
}

// FilterHelper is added as a type that scripts create objects of, while the other two are
// libraries of static functions over the shared state.
void WordFilterModules::Register(engine::TypeRegistration& r) {
    r.Add<FilterHelper>();
    r.Library("StringHelperProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName("GameWorld.Luas.Proxies.StringHelper")
            .StaticMethod("IsOnlyEnglishAndNum", [](const std::string& s) { return IsOnlyEnglishAndNum(s); })
            .StaticMethod("InitStringFilter", [](const std::string& f) { InitStringFilter(f); })
            .StaticMethod("FilterString", [](const std::string& s) { return FilterString(s); })
            .StaticMethod("ContainFilterWord", [](const std::string& s) { return ContainFilterWord(s); })
            .StaticMethod("SetFilterReplaceChar", [](int c) { SetFilterReplaceChar(char16_t(c)); });
    });
    r.Library("SensitiveWordInstanceProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("InitSensitiveWord", [](const std::string& f) { InitSensitiveWord(f); })
            .StaticMethod("ConvertSensitiveWord", [](const std::string& s) { return ConvertSensitiveWord(s); })
            .StaticMethod("HasSensitiveWord", [](const std::string& s) { return HasSensitiveWord(s); });
    });
}

}  // namespace vantor::services
