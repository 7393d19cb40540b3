/*
 * Compares, searches, hashes and tidies UTF-8 text, much of it without regard to case. Two folding
 * rules sit side by side: a byte-wise ASCII one serves the prefix and suffix tests, while Fold
 * decodes code points and passes them through FoldCase for search and equality.
 * IgnoreCaseComparer::GetHashCode follows the same decoding and folding as Fold, because strings
 * that IEquals calls equal must also hash equal. The rest numbers names, normalises line ends,
 * strips byte-order marks and runs regular expressions.
 */
#include "framework/helpers/StringHelper.h"

#include <charconv>
#include <regex>

#include <unicode/utf8.h>

#include "engine/core/Error.h"
#include "framework/data/EncodeHelper.h"
#include "framework/data/IcuLibrary.h"
#include "framework/helpers/Utf16.h"

namespace vantor::CoreFoundation {

namespace {

// ASCII folds to lower case on its own (ICU agrees), so ASCII-only text never opens ICU.
UChar32 FoldCase(UChar32 c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return Icu().foldCase(c, U_FOLD_CASE_DEFAULT);
}

// The lists run in parallel: cps[k] was decoded from the bytes starting at offsets[k], so a match
// among folded code points can be reported as a position in the original string.
struct Folded {
    std::vector<UChar32> cps;
    std::vector<size_t> offsets;  // byte offset of each code point
};

Folded Fold(std::string_view s) {
    Folded f;
    f.cps.reserve(s.size());
    f.offsets.reserve(s.size());
    int32_t i = 0, n = int32_t(s.size());
    while (i < n) {
        f.offsets.push_back(size_t(i));
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        // U8_NEXT yields a negative value for ill-formed bytes. As U+FFFD they compare equal to a
        // real U+FFFD, and GetHashCode makes the same substitution.
        if (c < 0) c = 0xFFFD;
        f.cps.push_back(FoldCase(c));
    }
    return f;
}

bool AsciiOnly(std::string_view s) {
    // The unsigned type matters: where plain char is signed, a byte such as 0xC3 would be negative
    // and pass as ASCII.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool AsciiFoldEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

}  // namespace

char16_t StringHelper::FoldUnit(char16_t u) {
    if (u < 0x80) return LowerUnit(u);
    if (u >= 0xD800 && u < 0xE000) return u;
    UChar32 f = FoldCase(u);
    return f >= 0 && f < 0x10000 ? char16_t(f) : u;
}

bool StringHelper::IEquals(std::string_view a, std::string_view b) {
    // The length check in the fast path holds only when both sides are ASCII. The Kelvin sign
    // U+212A takes three bytes yet folds to "k", so other text is compared by code point.
    if (AsciiOnly(a) && AsciiOnly(b)) return AsciiFoldEqual(a, b);
    return Fold(a).cps == Fold(b).cps;
}

int StringHelper::IIndexOf(std::string_view str, std::string_view val) {
    Folded s = Fold(str), v = Fold(val);
    if (v.cps.empty()) return 0;
    if (v.cps.size() > s.cps.size()) return -1;
    // Searching "aéB" for "b" matches at code point 2, whose offset is 3 because "é" takes two
    // bytes.
    for (size_t i = 0; i + v.cps.size() <= s.cps.size(); ++i)
        if (std::equal(v.cps.begin(), v.cps.end(), s.cps.begin() + ptrdiff_t(i))) return int(s.offsets[i]);
    return -1;
}

// Only ASCII bytes change under ASCII folding, so comparing bytes is comparing units.
bool StringHelper::IStartsWith(std::string_view str, std::string_view val) {
    return str.size() >= val.size() && AsciiFoldEqual(str.substr(0, val.size()), val);
}

bool StringHelper::IEndsWith(std::string_view str, std::string_view val) {
    return str.size() >= val.size() && AsciiFoldEqual(str.substr(str.size() - val.size()), val);
}

int32_t StringHelper::LowerHashCode(std::string_view str) { return UnitHash(str, LowerUnit); }
int32_t StringHelper::LowerHashCode(std::u16string_view str) { return UnitHash(str, LowerUnit); }

std::string StringHelper::UniqueName(std::span<const std::string> names, std::string_view name) {
    return UniqueName<std::string>(names, name, [](const std::string& s) { return s; });
}

std::string StringHelper::UniqueNameImpl(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    std::string base(name);
    std::string candidate(name);
    uint32_t num = 0;  // wraps like the 32-bit counter it stands for
    size_t sp = name.rfind(' ');
    // "Foo 7" gives base "Foo" and num 7, so "Foo 8" is the first name tried. In "Foo 7b" the tail
    // is not a whole integer, so the full name stays both base and first candidate.
    if (sp != std::string_view::npos) {
        // Integer text: optional sign, white space around it allowed.
        std::string_view t = name.substr(sp + 1);
        auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!t.empty() && ws(t.front())) t.remove_prefix(1);
        while (!t.empty() && ws(t.back())) t.remove_suffix(1);
        // std::from_chars accepts a minus sign but not a plus.
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        int32_t parsed = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), parsed);
        if (!t.empty() && ec == std::errc() && p == t.data() + t.size()) {
            base = std::string(name.substr(0, sp));
            num = uint32_t(parsed);
            // The sum is unsigned, so 2147483647 goes on to -2147483648 without signed overflow.
            candidate = base + " " + std::to_string(int32_t(num + 1));
        }
    }
    // After a parsed number the first pass builds the same candidate again, since num has not
    // moved yet; from then on each pass counts one up.
    while (taken(candidate)) {
        ++num;
        candidate = base + " " + std::to_string(int32_t(num));
    }
    return candidate;
}

std::string StringHelper::AdjustWrap(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (size_t i = 0; i < str.size(); ++i) {
        if (str[i] == '\r') {
            out.push_back('\n');
            // Skipping the "\n" of a pair keeps it a single line end: "a\r\r\nb" becomes "a\n\nb".
            if (i + 1 < str.size() && str[i + 1] == '\n') ++i;
        } else {
            out.push_back(str[i]);
        }
    }
    return out;
}

std::string StringHelper::TrimBom(const std::string& str, Mark mark) {
    if (str.empty() || mark.empty()) return str;
    // The mark only tells whether the encoding has one. The text itself is UTF-8 here, so a
    // leading U+FEFF is these three bytes even when the mark is the UTF-16 one.
    if (str.starts_with("\xEF\xBB\xBF")) return str.substr(3);
    return str;
}

namespace {

bool TrimOne(const std::vector<uint8_t>& bytes, StringHelper::Mark mark, std::vector<uint8_t>& out) {
    if (bytes.size() < mark.size() || !std::equal(mark.begin(), mark.end(), bytes.begin())) return false;
    out.assign(bytes.begin() + ptrdiff_t(mark.size()), bytes.end());
    return true;
}

}  // namespace

std::vector<uint8_t> StringHelper::TrimBom(const std::vector<uint8_t>& bytes, Mark mark) {
    const Mark marks[] = {mark};
    return TrimBom(bytes, marks);
}

std::vector<uint8_t> StringHelper::TrimBom(const std::vector<uint8_t>& bytes, std::span<const Mark> marks) {
    if (bytes.size() < 2) return bytes;
    std::vector<uint8_t> out;
    // The first match ends the loop, so an empty mark belongs last, or the marks behind it are
    // never tried.
    for (Mark m : marks)
        if (TrimOne(bytes, m, out)) return out;
    return bytes;
}

StringHelper::Mark StringHelper::Preamble(const Encoding& ec) {
    switch (ec.kind()) {
        // The span points at a static array of the class, so it stays valid after ec is gone.
        case Encoding::Kind::Utf8: return kUtf8Bom;
        case Encoding::Kind::Utf16LE: return kUtf16LeBom;
        default: return {};
    }
}

bool StringHelper::RegexMatch(std::string_view input, const std::string& pattern) {
    bool blank = true;
    for (char c : input)
        if (!(c == ' ' || (c >= '\t' && c <= '\r'))) blank = false;
    if (blank) return false;
    // The search is inside the try as well, because std::regex_search can itself throw
    // regex_error. The pattern is compiled anew on each call.
    try {
        std::regex re(pattern);
        return std::regex_search(input.begin(), input.end(), re);
    } catch (const std::regex_error& e) {
        throw ArgumentError(std::string("invalid regular expression: ") + e.what());
    }
}

bool StringHelper::CheckIsUrl(std::string_view url) {
    static const std::string kUrl =
        R"re(^(http|https|ftp)://([a-zA-Z0-9.\-]+(:[a-zA-Z0-9.&amp;%$\-]+)*@)*)re"
        R"re(((25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9])\.)re"
        R"re((25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9]|0)\.)re"
        R"re((25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9]|0)\.)re"
        R"re((25[0-5]|2[0-4][0-9]|[1-9]{1}[0-9]{1}|[1-9]|0)|localhost|)re"
        R"re(([a-zA-Z0-9\-]+\.)*[a-zA-Z0-9\-]+\.(com|edu|gov|int|mil|net|org|biz|arpa|info|name|pro|aero|coop|museum|[a-zA-Z]{2})))re"
        R"re((:[0-9]+)*(/($|[a-zA-Z0-9.,?'\\+&amp;%$#=~_\-]+))*$)re";
    // RegexMatch searches anywhere in the input; the ^ and $ in the pattern make it cover the
    // whole string.
    return RegexMatch(url, kUrl);
}

int32_t IgnoreCaseComparer::GetHashCode(std::string_view s) const {
    uint32_t h = 0;
    int32_t i = 0, n = int32_t(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) c = 0xFFFD;
        c = FoldCase(c);
        // The hash runs over UTF-16 units, so a code point above U+FFFF goes in as its two
        // surrogates. For "Ab" the result is 97 * 31 + 98 = 3105, the same as for "ab".
        if (c >= 0x10000) {
            h = h * 31u + uint32_t(U16_LEAD(c));
            h = h * 31u + uint32_t(U16_TRAIL(c));
        } else {
            h = h * 31u + uint32_t(c);
        }
    }
    return int32_t(h);
}

}  // namespace vantor::CoreFoundation
