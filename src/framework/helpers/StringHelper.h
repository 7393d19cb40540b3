#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::CoreFoundation {

class Encoding;

// String tests with the system's own case folding. Strings are UTF-8; positions are byte offsets.
// The I-prefixed tests of prefix and suffix and the hash fold ASCII capitals only; IEquals and
// IIndexOf fold every letter (simple Unicode case folding).
class StringHelper {
public:
    // Entry u of the map: u + 32 for 'A'..'Z', u itself otherwise.
    static constexpr char16_t LowerUnit(char16_t u) { return char16_t(u + 32u * (unsigned(u) - 'A' < 26u)); }
    // ASCII capitals lowered, every other byte kept (names the build and the loader must agree on).
    static std::string ToLowerAscii(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    }

    // One UTF-16 unit under simple Unicode case folding (a surrogate, or a unit folding outside
    // the basic plane, stays as it is). ASCII never opens ICU.
    static char16_t FoldUnit(char16_t u);

    static bool IEquals(std::string_view a, std::string_view b);
    static bool IContains(std::string_view str, std::string_view val) { return IIndexOf(str, val) >= 0; }
    static int IIndexOf(std::string_view str, std::string_view val);
    static bool StartsWith(std::string_view str, std::string_view val) { return str.starts_with(val); }
    static bool EndsWith(std::string_view str, std::string_view val) { return str.ends_with(val); }
    static bool IStartsWith(std::string_view str, std::string_view val);
    static bool IEndsWith(std::string_view str, std::string_view val);
    // ×31 hash over the UTF-16 units with ASCII capitals lowered.
    static int32_t LowerHashCode(std::string_view str);
    static int32_t LowerHashCode(std::u16string_view str);

    // The first free name of "name", "name 1", "name 2", ... (a trailing " <int>" of name is the
    // counter to go on from).
    static std::string UniqueName(std::span<const std::string> names, std::string_view name);
    template <class T>
    static std::string UniqueName(std::span<const T> names, std::string_view name,
                                  const std::function<std::string(const T&)>& callback) {
        if (!callback) return "";
        return UniqueNameImpl(name, [&](const std::string& candidate) {
            for (const T& e : names)
                if (callback(e) == candidate) return true;
            return false;
        });
    }

    // "\r\n" and then every lone "\r" become "\n".
    static std::string AdjustWrap(std::string_view str);

    // Byte-order marks. An empty mark stands for an encoding without one: it always matches.
    static constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
    static constexpr unsigned char kUtf16LeBom[] = {0xFF, 0xFE};
    static constexpr unsigned char kUtf16BeBom[] = {0xFE, 0xFF};
    using Mark = std::span<const unsigned char>;
    // A text whose encoding has a mark loses a leading U+FEFF.
    static std::string TrimBom(const std::string& str, Mark mark);
    // Fewer than 2 bytes come back unchanged; bytes that begin with the mark come back without it.
    static std::vector<uint8_t> TrimBom(const std::vector<uint8_t>& bytes, Mark mark);
    // The first mark (in order) that matches is removed.
    static std::vector<uint8_t> TrimBom(const std::vector<uint8_t>& bytes, std::span<const Mark> marks);
    // An encoding's byte-order mark: UTF-8 and UTF-16 have one, GBK and ASCII none.
    static Mark Preamble(const Encoding& ec);
    static std::string TrimBom(const std::string& str, const Encoding& ec) { return TrimBom(str, Preamble(ec)); }
    static std::vector<uint8_t> TrimBom(const std::vector<uint8_t>& bytes, const Encoding& ec) {
        return TrimBom(bytes, Preamble(ec));
    }

    // False for an input that is empty or only white space; else whether the pattern matches
    // somewhere in it. A malformed pattern raises ArgumentError.
    static bool RegexMatch(std::string_view input, const std::string& pattern);
    static bool CheckIsUrl(std::string_view url);

private:
    static std::string UniqueNameImpl(std::string_view name, const std::function<bool(const std::string&)>& taken);
};

// Case-insensitive equality and a hash that agrees with it, for hashed containers of names.
class IgnoreCaseComparer {
public:
    static const IgnoreCaseComparer& Default() {
        static const IgnoreCaseComparer c;
        return c;
    }
    bool Equals(std::string_view x, std::string_view y) const { return StringHelper::IEquals(x, y); }
    // The ×31 hash over the case-folded text; the same as LowerHashCode for ASCII text.
    int32_t GetHashCode(std::string_view s) const;

    // Functors for std::unordered_map / set.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return size_t(uint32_t(Default().GetHashCode(s))); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return StringHelper::IEquals(a, b); }
    };
};

}  // namespace vantor::CoreFoundation
