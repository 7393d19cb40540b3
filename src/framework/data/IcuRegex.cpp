/*
 * Compiles regular expressions with ICU and searches UTF-16 text through function pointers bound
 * at run time. The constructor opens the pattern, and the compiled matcher stays in Impl until the
 * object is destroyed. Each search lends the caller's text to that matcher, runs, then points it
 * at a static empty string, so one search on an object must finish before the next begins. ICU
 * reports errors through a status, which the constructor turns into an exception and the searches
 * into their return value.
 */
#include "framework/data/IcuRegex.h"

#include <unicode/uregex.h>
#include <unicode/uvernum.h>

#include "engine/core/Error.h"
#include "engine/core/SharedLibrary.h"
#include "framework/data/EncodeHelper.h"
#include "framework/data/IcuLibrary.h"

namespace vantor::CoreFoundation {

namespace {

// Two levels are needed: ICU's headers may define uregex_open as a macro for a name with a version
// suffix, and the outer macro expands that before the inner one makes it a string.
#define VANTOR_ICU_I18N_SYMBOL(f) VANTOR_ICU_I18N_SYMBOL_TEXT(f)
#define VANTOR_ICU_I18N_SYMBOL_TEXT(f) #f

// ICU's i18n library (the regex engine), opened on the first compile; read-only once made.
struct IcuI18n {
    // The file name takes its version from the same headers as the symbol names, so the library
    // and the names looked up in it agree.
    IcuI18n() : lib("libicui18n.so." U_ICU_VERSION_SHORT, "regular expressions") {
        lib.Bind(open, VANTOR_ICU_I18N_SYMBOL(uregex_open));
        lib.Bind(close, VANTOR_ICU_I18N_SYMBOL(uregex_close));
        lib.Bind(setText, VANTOR_ICU_I18N_SYMBOL(uregex_setText));
        lib.Bind(find, VANTOR_ICU_I18N_SYMBOL(uregex_find));
        lib.Bind(findNext, VANTOR_ICU_I18N_SYMBOL(uregex_findNext));
        lib.Bind(start, VANTOR_ICU_I18N_SYMBOL(uregex_start));
        lib.Bind(end, VANTOR_ICU_I18N_SYMBOL(uregex_end));
        lib.Bind(groupCount, VANTOR_ICU_I18N_SYMBOL(uregex_groupCount));
        lib.Bind(setTimeLimit, VANTOR_ICU_I18N_SYMBOL(uregex_setTimeLimit));
    }
    engine::SharedLibrary lib;
    decltype(&::uregex_open) open;
    decltype(&::uregex_close) close;
    decltype(&::uregex_setText) setText;
    decltype(&::uregex_find) find;
    decltype(&::uregex_findNext) findNext;
    decltype(&::uregex_start) start;
    decltype(&::uregex_end) end;
    decltype(&::uregex_groupCount) groupCount;
    decltype(&::uregex_setTimeLimit) setTimeLimit;
};

const IcuI18n& I18n() {
    // Built on first use; if the library cannot be loaded the constructor throws, the static stays
    // unbuilt, and the next call tries again.
    static const IcuI18n lib;
    return lib;
}

}  // namespace

struct IcuRegex::Impl {
    URegularExpression* re = nullptr;
    ~Impl() {
        if (re) I18n().close(re);
    }
};

IcuRegex::IcuRegex(std::u16string_view pattern) : IcuRegex(pattern, false, 0) {}

IcuRegex::IcuRegex(std::u16string_view pattern, bool dotAll, int timeLimit) : impl_(std::make_unique<Impl>()) {
    const IcuI18n& icu = I18n();
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    impl_->re = icu.open(reinterpret_cast<const UChar*>(pattern.data()), int32_t(pattern.size()),
                         dotAll ? UREGEX_DOTALL : 0, &where, &status);
    // A limit of 0 or less leaves ICU's default, which is no limit.
    if (U_SUCCESS(status) && impl_->re && timeLimit > 0) icu.setTimeLimit(impl_->re, timeLimit, &status);
    if (U_FAILURE(status) || !impl_->re) {
        if (impl_->re) icu.close(impl_->re);
        // Cleared before the throw because unwinding destroys Impl, whose destructor would
        // otherwise close the same handle again.
        impl_->re = nullptr;
        throw ArgumentError("invalid regular expression '" + Utf16ToUtf8(pattern) + "': " + Icu().errorName(status) +
                            " at offset " + std::to_string(where.offset));
    }
}

// Defined here, where Impl is complete, since unique_ptr needs the full type to delete it. A
// moved-from object holds a null impl_, which is why the searches test for it.
IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;

// An ICU failure, including a search that hits the time limit, also gives false; Matches tells the
// two apart.
bool IcuRegex::Find(std::u16string_view text) const {
    if (!impl_ || !impl_->re) return false;
    const IcuI18n& icu = I18n();
    UErrorCode status = U_ZERO_ERROR;
    icu.setText(impl_->re, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status);
    if (U_FAILURE(status)) return false;
    bool found = icu.find(impl_->re, 0, &status);
    // Keep no pointer to the caller's text.
    UErrorCode reset = U_ZERO_ERROR;
    // Static because ICU keeps the pointer instead of copying the text, so the array must outlive
    // this call.
    static const UChar empty[1] = {0};
    icu.setText(impl_->re, empty, 0, &reset);
    return U_SUCCESS(status) && found;
}

// Counts the capture groups without the whole match, which is group 0; Matches therefore loops up
// to and including this number.
int IcuRegex::groupCount() const {
    if (!impl_ || !impl_->re) return 0;
    UErrorCode status = U_ZERO_ERROR;
    int n = I18n().groupCount(impl_->re, &status);
    return U_SUCCESS(status) ? n : 0;
}

bool IcuRegex::Matches(std::u16string_view text, std::vector<Span>& out) const {
    out.clear();
    if (!impl_ || !impl_->re) return true;
    const IcuI18n& icu = I18n();
    UErrorCode status = U_ZERO_ERROR;
    int groups = groupCount();
    icu.setText(impl_->re, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status);
    // setText rewinds the matcher, so the first findNext starts at the beginning of the text. The
    // loop ends both on no further match and on an error; status tells which.
    while (U_SUCCESS(status) && icu.findNext(impl_->re, &status)) {
        for (int g = 0; g <= groups && U_SUCCESS(status); ++g) {
            int b = icu.start(impl_->re, g, &status);
            int e = icu.end(impl_->re, g, &status);
            // With two groups each match adds three spans, so group g of match k is out[k * 3 +
            // g], both counted from 0.
            out.emplace_back(b, e);
        }
    }
    // A separate status, so that resetting the text cannot hide or replace the result of the
    // search.
    UErrorCode reset = U_ZERO_ERROR;
    static const UChar empty[1] = {0};
    icu.setText(impl_->re, empty, 0, &reset);
    if (U_FAILURE(status)) {
        out.clear();  // over the time limit (or ICU failed): no partial result
        return false;
    }
    return true;
}

}  // namespace vantor::CoreFoundation
