/*
 * Looks up ICU's functions at run time under their versioned names, shares them through one lazily
 * built table, and uses that table to classify characters.
 */
#include "framework/data/IcuLibrary.h"

#include "framework/data/CharClass.h"

namespace vantor::CoreFoundation {

// The versioned name a header's function is renamed to (u_foldCase -> u_foldCase_72).
#define VANTOR_ICU_SYMBOL(f) VANTOR_ICU_SYMBOL_TEXT(f)
// The # operator does not expand its argument, so the outer macro is needed to let ICU's renaming
// happen first; otherwise the lookup would use the unversioned name.
#define VANTOR_ICU_SYMBOL_TEXT(f) #f

IcuLibrary::IcuLibrary() : lib("libicuuc.so." U_ICU_VERSION_SHORT, "Unicode text conversions") {
    lib.Bind(foldCase, VANTOR_ICU_SYMBOL(u_foldCase));
    lib.Bind(charType, VANTOR_ICU_SYMBOL(u_charType));
    lib.Bind(errorName, VANTOR_ICU_SYMBOL(u_errorName));
    lib.Bind(strToUTF8WithSub, VANTOR_ICU_SYMBOL(u_strToUTF8WithSub));
    lib.Bind(strFromUTF8WithSub, VANTOR_ICU_SYMBOL(u_strFromUTF8WithSub));
    lib.Bind(cnvOpen, VANTOR_ICU_SYMBOL(ucnv_open));
    lib.Bind(cnvClose, VANTOR_ICU_SYMBOL(ucnv_close));
    lib.Bind(cnvSetSubstChars, VANTOR_ICU_SYMBOL(ucnv_setSubstChars));
    lib.Bind(cnvResetFromUnicode, VANTOR_ICU_SYMBOL(ucnv_resetFromUnicode));
    lib.Bind(cnvFromUChars, VANTOR_ICU_SYMBOL(ucnv_fromUChars));
    lib.Bind(cnvResetToUnicode, VANTOR_ICU_SYMBOL(ucnv_resetToUnicode));
    lib.Bind(cnvToUChars, VANTOR_ICU_SYMBOL(ucnv_toUChars));
}

bool IsUnicodeNumber(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    const int8_t t = Icu().charType(UChar32(c));
    // Letter-like numbers are left out: U+00B2 (superscript two) counts, U+2160 (Roman numeral
    // one) does not.
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_OTHER_NUMBER;
}

bool IsUnicodeUpper(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    // Title-case letters such as U+01C5 have their own category and give false.
    return Icu().charType(UChar32(c)) == U_UPPERCASE_LETTER;
}

const IcuLibrary& Icu() {
    static const IcuLibrary icu;
    return icu;
}

}  // namespace vantor::CoreFoundation
