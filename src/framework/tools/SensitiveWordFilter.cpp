/*
 * Masks or detects lexicon words by scanning a normalised copy of the text from each start
 * position. Words are grouped by their first UTF-16 unit, so a position is compared with one
 * bucket only. The normalised copy and the output keep the same indexes as the text, which lets a
 * span found in one be masked in the other. A dictionary must be loaded first; until then text
 * comes back unchanged and nothing is detected.
 */
#include "framework/tools/SensitiveWordFilter.h"

#include <algorithm>

#include "framework/data/EncodeHelper.h"

namespace vantor::CoreFoundation {

SensitiveWordFilter::SensitiveWordFilter() = default;

bool SensitiveWordFilter::IsWhiteSpace(char16_t c) {
    // The Unicode white-space set (separators plus the control spaces).
    if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return true;
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

void SensitiveWordFilter::LoadDictionary(const std::vector<std::u16string>* words, char16_t replace, bool process) {
    // Set before the early return, so a later call can still change the mask character.
    replaceChar_ = replace;
    if (!words || loaded()) return;
    std::vector<std::u16string> sorted;
    const std::vector<std::u16string>* src = words;
    if (process) {
        sorted = *words;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        src = &sorted;
    }
    // Sizing the table is what makes loaded() true, even when the word list is empty.
    memoryLexicon_.resize(kBucketCount);
    for (const auto& w : *src) {
        if (w.empty()) continue;
        auto& bucket = memoryLexicon_[static_cast<uint16_t>(w[0])];
        if (!bucket) bucket = std::make_unique<std::vector<std::u16string>>();
        // Words are stored as given, while the text is lower-cased and its white space zeroed, so
        // a word needs lower-case ASCII letters and no white space to match.
        bucket->push_back(w);
    }
}

void SensitiveWordFilter::LoadDictionaryUtf8(const std::vector<std::string>& words, char16_t replace, bool process) {
    std::vector<std::u16string> wide;
    wide.reserve(words.size());
    for (const auto& w : words) wide.push_back(Widen(w));
    LoadDictionary(&wide, replace, process);
}

int SensitiveWordFilter::ConvertContent(std::u16string_view text, std::vector<char16_t>& convert,
                                        std::vector<char16_t>& output) {
    // The buffers are resized together and never shrink, so they may hold leftovers of a longer
    // text; callers must stop at the returned length.
    if (convert.size() < text.size()) {
        convert.assign(text.size(), 0);
        output.assign(text.size(), 0);
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        output[i] = c;
        char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        convert[i] = IsWhiteSpace(c) ? char16_t(0) : lower;
    }
    return static_cast<int>(text.size());
}

bool SensitiveWordFilter::IsMatch(const char16_t* src, int srcLen, int begin, std::u16string_view word, int& offset) {
    const int len = static_cast<int>(word.size());
    if (begin + len > srcLen) return false;
    int skipped = 0;
    // Starts at 1 because the bucket already matched the first unit. For "bad" in "b a d", two
    // zeros are skipped and offset becomes 2 + 3 = 5.
    for (int k = 1; k < len;) {
        int p = begin + k + skipped;
        if (p >= srcLen) return false;
        if (src[p] == 0) {
            ++skipped;
            continue;
        }
        if (src[p] != word[k]) return false;
        ++k;
    }
    offset = skipped + len;
    return true;
}

void SensitiveWordFilter::ReplaceChar(std::vector<char16_t>& buffer, int begin, int len) const {
    std::fill(buffer.begin() + begin, buffer.begin() + begin + len, replaceChar_);
}

int SensitiveWordFilter::MatchAt(int start, int length) const {
    const auto& bucket = memoryLexicon_[tempConvert_[start]];
    if (!bucket) return 0;
    int offset = 0;
    // The first match wins, so with sorted words "badly" is tried before "bad". Empty words are
    // not loaded, so 0 can only mean no match.
    for (const auto& w : *bucket)
        if (IsMatch(tempConvert_.data(), length, start, w, offset)) return offset;
    return 0;
}

bool SensitiveWordFilter::HasSensitiveWord(std::u16string_view text) {
    if (text.empty() || !loaded()) return false;
    int length = ConvertContent(text, tempConvert_, output_);
    for (int start = 0; start < length; ++start)
        if (MatchAt(start, length)) return true;
    return false;
}

std::u16string SensitiveWordFilter::ReplaceSensitiveWord(std::u16string_view text) {
    if (text.empty() || !loaded()) return std::u16string(text);
    int length = ConvertContent(text, tempConvert_, output_);
    for (int start = 0; start < length;) {
        if (int span = MatchAt(start, length)) {
            ReplaceChar(output_, start, span);
            // Jumps past the masked span, so matches do not overlap: "x b a d" becomes "x *****"
            // with the default mask.
            start += span;
        } else {
            ++start;
        }
    }
    return std::u16string(output_.data(), static_cast<size_t>(length));
}

std::string SensitiveWordFilter::ReplaceSensitiveWordUtf8(std::string_view utf8) {
    // The widened temporary lives until the full expression ends, so the view stays valid during
    // the call.
    return Narrow(ReplaceSensitiveWord(std::u16string_view(Widen(utf8))));
}

std::u16string SensitiveWordFilter::Widen(std::string_view utf8) { return Utf8ToUtf16(utf8); }

std::string SensitiveWordFilter::Narrow(std::u16string_view utf16) { return Utf16ToUtf8(utf16); }

}  // namespace vantor::CoreFoundation
