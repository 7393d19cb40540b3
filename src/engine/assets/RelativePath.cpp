#include "engine/assets/RelativePath.h"

#include <vector>

namespace vantor::engine {

std::optional<std::string> NormalizeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
    if (path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> segs;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view seg = path.substr(i, j - i);
        if (seg == "..") {
            if (segs.empty()) return std::nullopt;
            segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        i = j + 1;
    }
    if (segs.empty()) return std::nullopt;
    std::string out;
    for (std::string_view s : segs) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

}  // namespace vantor::engine
