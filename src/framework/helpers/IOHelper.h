#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Error.h"

namespace vantor::CoreFoundation {

// A file operation failed (missing file, short read, refused delete).
class IOError : public vantor::Error {
public:
    using Error::Error;
};

// Path strings, well-known folders, whole-file reads and writes, and the path hash that keys
// assets and bundles. Strings are UTF-8; the hashes run over the UTF-16 units the text stands for,
// so ids agree with those computed from UTF-16 text anywhere else.
class IOHelper {
public:
    static constexpr char DirectorySlash = '/';
    static constexpr char BackSlash = '\\';
    using ExtendFileExistsDelegate = std::function<bool(const std::string& path)>;
    // Replaces the file-system test in Exists when set (the runtime's).
    static ExtendFileExistsDelegate& ExtendFileExists();

    // Entry u of the path map: 'A'..'Z' lowered, '\' read as '/', every other unit itself
    // (U+FFFF included).
    static constexpr char16_t PathUnit(char16_t u) {
        // Branch-free: path letters come in mixed case, which defeats branch prediction.
        unsigned v = u;
        v += 32u * (v - 'A' < 26u);
        v ^= ('\\' ^ '/') * unsigned(v == '\\');
        return char16_t(v);
    }
    // Signed 32-bit ×31 hash of the whole path under the path map.
    static int32_t PathHashCode(std::string_view path);
    static int32_t PathHashCode(std::u16string_view path);
    // The same over the part after the last '/' or '\'.
    static int32_t FileNameHashCode(std::string_view path);
    // The same over the file name up to its last '.'.
    static int32_t FileNameWithoutExtHashCode(std::string_view path);

    static const std::string& UrlPrefix();
    static const std::string& ProjectDir();
    static std::string BuiltinUrl(std::string_view path);
    static std::string BuiltinPath(std::string_view path);
    static std::string ExternalUrl(std::string_view path);
    static std::string ExternalPath(std::string_view path);

    // '\' becomes '/', then ".." segments are resolved one at a time (see docs/framework.md).
    static std::string AdjustPath(std::string_view path);
    // Off Android: '\' becomes '/', " " becomes "%20" and "@" becomes "%40".
    static std::string AdjustUrl(std::string_view path);
    static std::string Combine(std::string_view path1, std::string_view path2);
    static std::string AppendSlash(std::string_view path);
    static bool LastIsSlash(std::string_view path) { return !path.empty() && path.back() == '/'; }
    static std::string GetDirectory(std::string_view path);
    // Only '/' separates here.
    static std::string GetPathWithoutExt(std::string_view path);
    // File name parts; '/' and '\' both separate.
    static std::string GetFileName(std::string_view path);
    static std::string GetFileNameWithoutExt(std::string_view path);
    static std::string GetExtension(std::string_view path);  // with its dot; "" when none
    static bool HasExtension(std::string_view path) { return !GetExtension(path).empty(); }
    // nullopt removes the extension; a dot is added when the new one has none.
    static std::string ChangeExtension(std::string_view path, std::optional<std::string_view> extension);

    static bool Exists(const std::string& path);
    // IOError on a missing file, a file of 2 GB or more, or a short read.
    static std::vector<uint8_t> ReadAllBytes(const std::string& path);
    // UTF-8; a leading byte-order mark (UTF-8 or UTF-16) is recognised and dropped.
    static std::string ReadAllText(const std::string& path);
    static std::vector<std::string> ReadAllLines(const std::string& path);
    static void WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    // UTF-8 with a byte-order mark.
    static void WriteAllText(const std::string& path, std::string_view contents);
    static void WriteAllLines(const std::string& path, const std::vector<std::string>& lines);
    // UTF-8 without a byte-order mark.
    static void AppendAllText(const std::string& path, std::string_view contents);
    static void CreateDirectory(const std::string& path);
    static void DeleteDirectory(const std::string& dir);
    static void DeleteEmptyDirectory(const std::string& dir);

private:
    static std::string RecursiveAdjustPath(std::string path);
};

}  // namespace vantor::CoreFoundation
