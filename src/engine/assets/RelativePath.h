#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantor::engine {

// The '/'-separated form of a path that must stay inside its root folder: '\' reads as '/',
// empty and "." segments drop out, and ".." may only climb back within the path itself
// ("a/../b" is "b"). Nothing for a rooted path, a drive or a NUL, or one that climbs above the
// root; those never reach the file system.
std::optional<std::string> NormalizeRelativePath(std::string_view path);

}  // namespace vantor::engine
