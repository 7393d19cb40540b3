#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace vantor::CoreFoundation {

// A regular expression compiled by ICU's regex engine, on UTF-16 text: a lone surrogate unit is
// text it can match. ICU's i18n library is opened the first time a pattern is compiled. Main
// thread only (one compiled pattern keeps its matcher state).
class IcuRegex {
public:
    // ArgumentError naming the pattern and ICU's reason when it does not compile; LibraryError when
    // the library is missing.
    explicit IcuRegex(std::u16string_view pattern);
    ~IcuRegex();
    IcuRegex(IcuRegex&&) noexcept;
    IcuRegex& operator=(IcuRegex&&) noexcept;

    // Whether the pattern matches somewhere in `text`.
    bool Find(std::u16string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::CoreFoundation
