#pragma once
// ICU's common library, opened the first time text needs it (case folding beyond ASCII, UTF-16,
// code pages): a run that never converts text never maps it and its 30 MB data library. Built
// against ICU's headers, whose names carry the library's version; the symbols are looked up by
// those names.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include "engine/core/SharedLibrary.h"

namespace vantor::CoreFoundation {

struct IcuLibrary {
    // Opens libicuuc of the headers' version; throws engine::LibraryError naming it when missing.
    IcuLibrary();

    engine::SharedLibrary lib;
    decltype(&::u_foldCase) foldCase;
    decltype(&::u_charType) charType;
    decltype(&::u_errorName) errorName;
    decltype(&::u_strToUTF8WithSub) strToUTF8WithSub;
    decltype(&::u_strFromUTF8WithSub) strFromUTF8WithSub;
    decltype(&::ucnv_open) cnvOpen;
    decltype(&::ucnv_close) cnvClose;
    decltype(&::ucnv_setSubstChars) cnvSetSubstChars;
    decltype(&::ucnv_resetFromUnicode) cnvResetFromUnicode;
    decltype(&::ucnv_fromUChars) cnvFromUChars;
    decltype(&::ucnv_resetToUnicode) cnvResetToUnicode;
    decltype(&::ucnv_toUChars) cnvToUChars;
};

// The process's one copy, opened on the first call (a failed open is tried again by the next).
// Read-only once made, so every runtime and thread shares it.
const IcuLibrary& Icu();

}  // namespace vantor::CoreFoundation
