#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::CoreFoundation {

// A regular expression compiled by ICU's regex engine, on UTF-16 text: a lone surrogate unit is
// text it can match. ICU's i18n library is opened the first time a pattern is compiled. Main
// thread only (one compiled pattern keeps its matcher state).
class IcuRegex {
public:
    // ArgumentError naming the pattern and ICU's reason when it does not compile; LibraryError when
    // the library is missing.
    explicit IcuRegex(std::u16string_view pattern);
    // With options: `dotAll` lets "." match line breaks too; a `timeLimit` above 0 bounds each
    // search in ICU's match steps (on the order of a millisecond each).
    IcuRegex(std::u16string_view pattern, bool dotAll, int timeLimit);
    ~IcuRegex();
    IcuRegex(IcuRegex&&) noexcept;
    IcuRegex& operator=(IcuRegex&&) noexcept;

    // Whether the pattern matches somewhere in `text`.
    bool Find(std::u16string_view text) const;

    // Every match in `text`, in order, as spans (UTF-16 offsets, begin and end) of the whole match
    // and then each group (-1, -1 for a group that took no part); `out` is reused. False, with
    // `out` empty, when a search ran over the time limit.
    using Span = std::pair<int, int>;
    bool Matches(std::u16string_view text, std::vector<Span>& out) const;
    int groupCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::CoreFoundation
