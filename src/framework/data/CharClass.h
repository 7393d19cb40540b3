#pragma once

namespace vantor::CoreFoundation {

// Unicode general categories of one code point. ASCII is answered without ICU; anything above
// asks ICU (opened on first need; engine::LibraryError when it is missing).
bool IsUnicodeNumber(char32_t c);  // a decimal digit or another number (Nd, No)
bool IsUnicodeUpper(char32_t c);  // an upper-case letter (Lu)

}  // namespace vantor::CoreFoundation
