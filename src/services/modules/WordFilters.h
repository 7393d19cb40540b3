#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TypeRegistry.h"

namespace vantor::services {

// A script-made word filter over one word list: 2048 buckets of words keyed by the case-folded
// first UTF-16 unit, longest word first, matched ignoring case (invariant simple case folding).
// Words are kept as written. Main thread only.
class FilterHelper {
    VANTOR_SYSTEM_TYPE(FilterHelper)
public:
    static constexpr int32_t dictSize = 2048;

    explicit FilterHelper(std::string dictionaryPath = {}) : dictionaryPath_(std::move(dictionaryPath)) {}

    const std::string& DictionaryPath() const { return dictionaryPath_; }
    void SetDictionaryPath(std::string path) { dictionaryPath_ = std::move(path); }

    // Rebuilds the lexicon from the text asset at DictionaryPath (a missing asset: no words);
    // an empty path keeps the lexicon as it is.
    void LoadDictionary();
    // The lexicon from a word list split at "\r\n" only: a lone CR or LF stays inside its word.
    void LoadWords(std::string_view utf8);

    std::u16string Filter(std::u16string_view text, char16_t replaceChar);
    bool ContainFilterWord(std::u16string_view text);
    std::string Filter(std::string_view utf8, char16_t replaceChar);
    bool ContainFilterWord(std::string_view utf8);

private:
    struct WordGroup {
        std::vector<std::u16string> words;  // as written, in reading order until sorted
        std::vector<std::u16string> folded;  // the same words case-folded, for matching
        bool needUpdate = false;
    };
    // The span of the first (longest) word matching at `pos` of the folded text, or 0.
    size_t MatchAt(const std::u16string& folded, size_t pos);

    std::string dictionaryPath_;
    std::array<std::unique_ptr<WordGroup>, dictSize> lexicon_;
    std::u16string folded_;  // scratch: the text being walked, folded
};

// The scripts' `StringHelper` (one shared FilterHelper, set once, and a plain-name check) and
// `SensitiveWordInstance` (the framework's word filter over a "LuaScripts/" word list, set once).
struct WordFilterModules {
    static bool IsOnlyEnglishAndNum(std::string_view text);
    static void InitStringFilter(const std::string& filterFile);
    static std::string FilterString(const std::string& text);
    static bool ContainFilterWord(const std::string& text);
    static void SetFilterReplaceChar(char16_t c);

    static void InitSensitiveWord(const std::string& filePath);
    static std::string ConvertSensitiveWord(const std::string& input);
    static bool HasSensitiveWord(const std::string& input);

    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
