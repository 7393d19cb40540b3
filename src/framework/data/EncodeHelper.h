#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::CoreFoundation {

// One text encoding. Text on our side is UTF-8 (std::string) or UTF-16 units (std::u16string);
// bytes are the encoding's own form, without terminator or byte-order mark.
class Encoding {
public:
    enum class Kind { Utf8, Gbk, Utf16LE, Ascii };
    explicit Encoding(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }

    // UTF-8 text to bytes. UTF-8 passes through unchanged; what an encoding cannot hold becomes '?'.
    std::string GetBytes(std::string_view utf8) const;
    std::string GetBytes(std::u16string_view units) const;
    // Bytes to text; malformed bytes decode to U+FFFD ('?' for ASCII).
    std::string GetString(const uint8_t* bytes, int count) const;
    std::u16string GetChars(const uint8_t* bytes, int count) const;

private:
    Kind kind_;
};

class EncodeHelper {
public:
    // 0 UTF-8, 1 GBK, 2 UTF-16 little-endian, 3 ASCII; any other code: none.
    static const Encoding* GetEncoder(int type);
    static const Encoding& encodingGBK();
};

// UTF-8 <-> UTF-16 helpers (invalid input becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace vantor::CoreFoundation
