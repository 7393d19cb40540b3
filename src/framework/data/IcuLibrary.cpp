#include "framework/data/IcuLibrary.h"

namespace vantor::CoreFoundation {

// The versioned name a header's function is renamed to (u_foldCase -> u_foldCase_72).
#define VANTOR_ICU_SYMBOL(f) VANTOR_ICU_SYMBOL_TEXT(f)
#define VANTOR_ICU_SYMBOL_TEXT(f) #f

IcuLibrary::IcuLibrary() : lib("libicuuc.so." U_ICU_VERSION_SHORT, "Unicode text conversions") {
    lib.Bind(foldCase, VANTOR_ICU_SYMBOL(u_foldCase));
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

const IcuLibrary& Icu() {
    static const IcuLibrary icu;
    return icu;
}

}  // namespace vantor::CoreFoundation
