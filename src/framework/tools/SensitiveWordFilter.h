#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::CoreFoundation {

// Finds and masks lexicon words in user text (chat lines, names). ASCII letters match in any
// case and white space inside a word is skipped, so "b a d" is caught as "bad". One filter
// serves one thread: the scan buffers are shared by every call.
class SensitiveWordFilter {
public:
    // One bucket per UTF-16 unit, U+FFFF included, so no unit of the text can index past the end.
    static constexpr size_t kBucketCount = 65536;

    SensitiveWordFilter();

    // Takes `replace` as the mask character on every call; loads `words` only once per filter.
    // With `process` the words are sorted descending, so a word comes before its own prefixes.
    void LoadDictionary(const std::vector<std::u16string>* words, char16_t replace, bool process);
    void LoadDictionary(const std::vector<std::u16string>& words, char16_t replace, bool process) {
        LoadDictionary(&words, replace, process);
    }
    bool HasSensitiveWord(std::u16string_view text);
    std::u16string ReplaceSensitiveWord(std::u16string_view text);

    // UTF-8 forms for scripts and files (the text is matched as UTF-16 all the same).
    void LoadDictionaryUtf8(const std::vector<std::string>& words, char16_t replace, bool process);
    bool HasSensitiveWord(std::string_view utf8) { return HasSensitiveWord(std::u16string_view(Widen(utf8))); }
    std::string ReplaceSensitiveWordUtf8(std::string_view utf8);

    // Fills `convert` (lower-cased ASCII, white space as 0) and `output` (the text as is);
    // grows both to the text length when shorter. Returns the text length.
    static int ConvertContent(std::u16string_view text, std::vector<char16_t>& convert, std::vector<char16_t>& output);
    // `word`[0] is known to equal src[begin]. `offset`: the span of text the word covers,
    // skipped white space included.
    static bool IsMatch(const char16_t* src, int srcLen, int begin, std::u16string_view word, int& offset);
    void ReplaceChar(std::vector<char16_t>& buffer, int begin, int len) const;

    char16_t replaceChar() const { return replaceChar_; }
    bool loaded() const { return !memoryLexicon_.empty(); }

    static bool IsWhiteSpace(char16_t c);
    static std::u16string Widen(std::string_view utf8);
    static std::string Narrow(std::u16string_view utf16);

private:
    // Tries the bucket of `convert`[start]; the span of the first word that matches, or 0.
    int MatchAt(int start, int length) const;

    std::vector<char16_t> tempConvert_;
    std::vector<char16_t> output_;
    std::vector<std::unique_ptr<std::vector<std::u16string>>> memoryLexicon_;
    char16_t replaceChar_ = u'*';
};

}  // namespace vantor::CoreFoundation
