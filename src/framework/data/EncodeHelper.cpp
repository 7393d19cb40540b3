/*
 * Converts text between UTF-8, UTF-16 units and the bytes of four encodings. UTF-16 units are the
 * common middle form: GetBytes and GetString go through them, except where UTF-8 text is already
 * in its target form. ICU does the UTF-8 and GBK work, while UTF-16 and ASCII bytes are handled by
 * plain loops.
 */
#include "framework/data/EncodeHelper.h"

#include <memory>
#include <stdexcept>

#include "engine/core/Error.h"
#include "framework/data/IcuLibrary.h"

namespace vantor::CoreFoundation {

namespace {

// Lets unique_ptr close a thread's converter when that thread ends.
struct ConverterClose {
    void operator()(UConverter* c) const { Icu().cnvClose(c); }
};

// ICU converters are not thread-safe; each thread keeps its own GBK converter.
UConverter* GbkConverter() {
    // The lambda runs once per thread, on first use; if it throws, the next call on that thread
    // tries again.
    thread_local std::unique_ptr<UConverter, ConverterClose> conv = [] {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = Icu().cnvOpen("GBK", &err);
        if (U_FAILURE(err)) throw vantor::Error(std::string("GBK converter unavailable: ") + Icu().errorName(err));
        Icu().cnvSetSubstChars(c, "?", 1, &err);
        return std::unique_ptr<UConverter, ConverterClose>(c);
    }();
    return conv.get();
}

std::string GbkFromUnits(std::u16string_view units) {
    if (units.empty()) return {};
    UConverter* c = GbkConverter();
    Icu().cnvResetFromUnicode(c);
    // A GBK character takes at most 2 bytes, so the first attempt normally fits.
    std::string out(units.size() * 2 + 8, '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = Icu().cnvFromUChars(c, out.data(), int32_t(out.size()), units.data(), int32_t(units.size()), &err);
    // On overflow ICU reports the full length in n. The error code must be cleared before the
    // retry, since ICU functions do nothing when handed a failure.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(n));
        err = U_ZERO_ERROR;
        n = Icu().cnvFromUChars(c, out.data(), int32_t(out.size()), units.data(), int32_t(units.size()), &err);
    }
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) throw vantor::Error("GBK encoding failed");
    out.resize(size_t(n));
    return out;
}

std::u16string GbkToUnits(const uint8_t* bytes, int count) {
    if (count <= 0) return {};
    UConverter* c = GbkConverter();
    Icu().cnvResetToUnicode(c);
    // Each GBK character uses at least one byte and yields one unit, so count units are enough;
    // the extra one leaves room for a terminator.
    std::u16string out(size_t(count) + 1, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n =
        Icu().cnvToUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const char*>(bytes), count, &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) throw vantor::Error("GBK decoding failed");
    out.resize(size_t(n));
    return out;
}

std::string UnitsToLE(std::u16string_view units) {
    std::string out(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Low byte first whatever the host's order: U+4E2D becomes 2D 4E.
        out[2 * i] = char(units[i] & 0xFF);
        out[2 * i + 1] = char(units[i] >> 8);
    }
    return out;
}

std::u16string LEToUnits(const uint8_t* bytes, int count) {
    // Five bytes give two units here plus the replacement character added below. Surrogates are
    // not checked for pairing.
    std::u16string out(size_t(count / 2), u'\0');
    for (size_t i = 0; i < out.size(); ++i) out[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (count % 2) out.push_back(u'\xFFFD');  // a dangling odd byte
    return out;
}

// ASCII keeps 0..127; anything else is one '?' per code point.
template <class Units>
std::string AsciiFromUnits(const Units& units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        // Skips the second half of a surrogate pair so that the pair yields one '?'; a lone
        // surrogate also yields one.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) ++i;
        out.push_back('?');
    }
    return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    // UTF-16 never needs more units than UTF-8 has bytes: 1 to 3 bytes make one unit and 4 bytes
    // make two.
    std::u16string out(utf8.size(), u'\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    Icu().strFromUTF8WithSub(out.data(), int32_t(out.size()), &n, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr,
                             &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) throw vantor::Error("UTF-8 decoding failed");
    out.resize(size_t(n));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    if (units.empty()) return {};
    // One unit needs at most 3 bytes, as does U+FFFD, and a surrogate pair needs 4 for its two
    // units.
    std::string out(units.size() * 3, '\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    Icu().strToUTF8WithSub(out.data(), int32_t(out.size()), &n, units.data(), int32_t(units.size()), 0xFFFD, nullptr,
                           &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) throw vantor::Error("UTF-16 decoding failed");
    out.resize(size_t(n));
    return out;
}

std::string Encoding::GetBytes(std::string_view utf8) const {
    switch (kind_) {
        case Kind::Utf8: return std::string(utf8);
        case Kind::Ascii: return AsciiFromUnits(Utf8ToUtf16(utf8));
        // GBK and UTF-16 share the overload for units.
        default: return GetBytes(Utf8ToUtf16(utf8));
    }
}

std::string Encoding::GetBytes(std::u16string_view units) const {
    switch (kind_) {
        case Kind::Utf8: return Utf16ToUtf8(units);
        case Kind::Gbk: return GbkFromUnits(units);
        case Kind::Utf16LE: return UnitsToLE(units);
        case Kind::Ascii: return AsciiFromUnits(units);
    }
    return {};
}

std::u16string Encoding::GetChars(const uint8_t* bytes, int count) const {
    // Must come before the casts to size_t below, where a negative count would turn into a huge
    // size.
    if (count <= 0) return {};
    switch (kind_) {
        case Kind::Utf8: return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), size_t(count)));
        case Kind::Gbk: return GbkToUnits(bytes, count);
        case Kind::Utf16LE: return LEToUnits(bytes, count);
        case Kind::Ascii: {
            std::u16string out(size_t(count), u'\0');
            for (int i = 0; i < count; ++i) out[size_t(i)] = bytes[i] < 0x80 ? char16_t(bytes[i]) : u'?';
            return out;
        }
    }
    return {};
}

std::string Encoding::GetString(const uint8_t* bytes, int count) const {
    if (count <= 0) return {};
    // Even UTF-8 input is decoded and encoded again, so malformed bytes are not preserved: a lone
    // FF comes back as EF BF BD.
    return Utf16ToUtf8(GetChars(bytes, count));
}

// The result points to a static object that callers must not delete, and it is null for an unknown
// code, so check it unless the code is fixed.
const Encoding* EncodeHelper::GetEncoder(int type) {
    static const Encoding utf8(Encoding::Kind::Utf8), utf16(Encoding::Kind::Utf16LE), ascii(Encoding::Kind::Ascii);
    switch (type) {
        case 0: return &utf8;
        case 1: return &encodingGBK();
        case 2: return &utf16;
        case 3: return &ascii;
        default: return nullptr;
    }
}

const Encoding& EncodeHelper::encodingGBK() {
    static const Encoding gbk(Encoding::Kind::Gbk);
    return gbk;
}

}  // namespace vantor::CoreFoundation
