/*
 * Reads, writes and deletes files, and cuts, joins and hashes path strings. The engine's folders
 * are worked out once per runtime state and cached; the Builtin and External methods normalise
 * their argument with AdjustPath or AdjustUrl and then join it to one of those folders. Reading of
 * text and lines builds on ReadAllBytes, and all writing ends in WriteFile. Text is UTF-8 in
 * memory, with a byte order mark added on a full write and removed on reading. The string helpers
 * do not touch the disk.
 */
#include "framework/helpers/IOHelper.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "framework/data/IcuLibrary.h"
#include "framework/helpers/Utf16.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"

namespace vantor::CoreFoundation {

namespace fs = std::filesystem;

namespace {

struct Folders {
    std::string urlPrefix = "file://";
    std::string builtinUrl, builtinPath, externalPath, externalUrl, projectDir;
    bool android = false;

    // Calls only IOHelper::AppendSlash, which does not use F(); a helper that did would enter this
    // constructor again before the cache is filled.
    Folders() {
        using engine::Application;
        using engine::RuntimePlatform;
        const std::string& data = Application::dataPath();
        // Drops the last six characters of the data path; a path of six or fewer leaves projectDir
        // empty.
        projectDir = data.size() > 6 ? data.substr(0, data.size() - 6) : std::string();
        RuntimePlatform p = Application::platform();
        if (p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::WindowsPlayer) urlPrefix += "/";
        builtinPath = IOHelper::AppendSlash(Application::streamingAssetsPath());
        builtinUrl = urlPrefix + builtinPath;
        externalPath = IOHelper::AppendSlash(Application::persistentDataPath());
        externalUrl = urlPrefix + externalPath;
        android = p == RuntimePlatform::Android;
        // On Android the streaming folder is used as its own URL, without the prefix; AdjustUrl
        // likewise leaves paths unescaped there.
        if (android) builtinUrl = builtinPath;
    }
};

// The engine's folders are read at first use in each runtime.
struct IOHelperState {
    std::optional<Folders> folders;
    IOHelper::ExtendFileExistsDelegate extendFileExists;
};
engine::StateSlot<IOHelperState> ioHelperState;
IOHelperState& IOHelperS() { return ioHelperState.Get("IOHelper"); }

Folders& F() {
    IOHelperState& s = IOHelperS();
    // Filled on first use, so the engine's paths must be set before the first call that needs a
    // folder.
    if (!s.folders) s.folders.emplace();
    return *s.folders;
}

// Index just after the last separator of either kind, or 0 without one: 4 for "a/b\c.txt". For a
// path ending in a separator it equals the length, which substr accepts and turns into an empty
// name.
size_t FileNameStart(std::string_view path) {
    size_t i = path.find_last_of("/\\");
    return i == std::string_view::npos ? 0 : i + 1;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) { throw IOError(what + ": " + path); }

void WriteFile(const std::string& path, std::string_view bytes, bool append) {
    // Binary mode keeps line ends exactly as given; without append an existing file is emptied on
    // opening.
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) Fail("Could not open file for writing", path);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("Could not write file", path);
}

}  // namespace

VANTOR_STATE(kIOHelperState, "IOHelper", ioHelperState);

IOHelper::ExtendFileExistsDelegate& IOHelper::ExtendFileExists() { return IOHelperS().extendFileExists; }

int32_t IOHelper::PathHashCode(std::string_view path) { return UnitHash(path, PathUnit); }
int32_t IOHelper::PathHashCode(std::u16string_view path) { return UnitHash(path, PathUnit); }

// Equals PathHashCode of what GetFileName returns, but hashes the view without building a string.
int32_t IOHelper::FileNameHashCode(std::string_view path) {
    return UnitHash(path.substr(FileNameStart(path)), PathUnit);
}

// Cuts at the last dot of the name, so "ui/icon.png" hashes the same as "icon".
int32_t IOHelper::FileNameWithoutExtHashCode(std::string_view path) {
    std::string_view name = path.substr(FileNameStart(path));
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return UnitHash(name, PathUnit);
}

const std::string& IOHelper::UrlPrefix() { return F().urlPrefix; }
const std::string& IOHelper::ProjectDir() { return F().projectDir; }
// Only the argument is escaped; the folder part of the URL is joined as it stands.
std::string IOHelper::BuiltinUrl(std::string_view path) { return Combine(F().builtinUrl, AdjustUrl(path)); }
std::string IOHelper::BuiltinPath(std::string_view path) { return Combine(F().builtinPath, AdjustPath(path)); }
std::string IOHelper::ExternalUrl(std::string_view path) { return Combine(F().externalUrl, AdjustUrl(path)); }
std::string IOHelper::ExternalPath(std::string_view path) { return Combine(F().externalPath, AdjustPath(path)); }

// Backslashes are turned first because RecursiveAdjustPath looks for '/' alone.
std::string IOHelper::AdjustPath(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return RecursiveAdjustPath(std::move(s));
}

// Removes one ".." and the folder before it per round: in "a/b/../c.txt" the ".." is at 4, left is
// "a/b", rest is "/c.txt", and the result is "a/c.txt". The loop stops at a ".." that opens the
// path or has no slash just before it.
std::string IOHelper::RecursiveAdjustPath(std::string path) {
    for (;;) {
        size_t i = path.find("..");
        if (i == std::string::npos || i < 1 || path[i - 1] != '/') return path;
        std::string left = path.substr(0, i - 1);
        size_t j = left.rfind('/');
        std::string rest = path.substr(i + 2);
        if (j == std::string::npos || j < 1) return rest;
        path = left.substr(0, j) + rest;
    }
}

std::string IOHelper::AdjustUrl(std::string_view path) {
    if (F().android) return std::string(path);
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') out.push_back('/');
        else if (c == ' ') out += "%20";
        else if (c == '@') out += "%40";
        else out.push_back(c);
    }
    return out;
}

std::string IOHelper::Combine(std::string_view path1, std::string_view path2) {
    if (path2.empty()) return std::string(path1);
    if (path1.empty()) return std::string(path2);
    char last = path1.back();
    // A trailing ':' also counts as a joint, so "C:" and "a" give "C:a". A slash at the start of
    // path2 is not removed.
    if (last == '\\' || last == '/' || last == ':') return std::string(path1) + std::string(path2);
    return std::string(path1) + "/" + std::string(path2);
}

std::string IOHelper::AppendSlash(std::string_view path) {
    if (path.empty() || LastIsSlash(path)) return std::string(path);
    return std::string(path) + "/";
}

// A dot after the last slash marks the last part as a file name, which is cut off: "a/b/c.txt"
// gives "a/b". Without such a dot the whole path is taken as a directory, so "a/b" and "a.d/c"
// come back unchanged and "a/b/" loses its slash. A bare "c.txt" gives an empty string. Only '/'
// separates here.
std::string IOHelper::GetDirectory(std::string_view path) {
    std::string candidate;
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < 1) {
        candidate = path;
    } else {
        size_t slash = path.rfind('/');
        if (slash == std::string_view::npos || slash == 0) candidate = "";
        else if (dot <= slash) candidate = path;
        else candidate = path.substr(0, slash);
    }
    if (!candidate.empty() && candidate.back() == '/') candidate.pop_back();
    return candidate;
}

std::string IOHelper::GetPathWithoutExt(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, so "a.d/c" keeps its full text.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        return std::string(path.substr(0, dot));
    return std::string(path);
}

std::string IOHelper::GetFileName(std::string_view path) { return std::string(path.substr(FileNameStart(path))); }

std::string IOHelper::GetExtension(std::string_view path) {
    std::string_view name = path.substr(FileNameStart(path));
    size_t dot = name.rfind('.');
    // A name ending in a dot has no extension; otherwise the result includes the dot, as in
    // ".png".
    if (dot == std::string_view::npos || dot + 1 == name.size()) return "";
    return std::string(name.substr(dot));
}

std::string IOHelper::GetFileNameWithoutExt(std::string_view path) {
    std::string_view name = path.substr(FileNameStart(path));
    size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// No value strips the extension, while an empty one leaves the dot: "a.txt" becomes "a" or "a.".
// Both "png" and ".png" give "a.png".
std::string IOHelper::ChangeExtension(std::string_view path, std::optional<std::string_view> extension) {
    size_t start = FileNameStart(path);
    size_t dot = path.rfind('.');
    std::string s(dot != std::string_view::npos && dot >= start ? path.substr(0, dot) : path);
    if (!extension) return s;
    if (extension->empty() || extension->front() != '.') s += '.';
    s += *extension;
    return s;
}

bool IOHelper::Exists(const std::string& path) {
    // An installed delegate replaces the disk check entirely; its answer is final.
    if (const ExtendFileExistsDelegate& extend = IOHelperS().extendFileExists) return extend(path);
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception; a
    // directory is false too.
    return fs::is_regular_file(path, ec);
}

std::vector<uint8_t> IOHelper::ReadAllBytes(const std::string& path) {
    // Opening at the end lets tellg report the size, so the buffer is allocated once.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) Fail("Could not find file", path);
    std::streamoff size = in.tellg();
    if (size < 0) Fail("Could not read file", path);
    // The largest accepted size is 2^31 - 1 bytes.
    if (size >= (std::streamoff(1) << 31)) throw IOError("Reading more than 2GB with this call is not supported");
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    // Continues until the size measured above is reached; a file that has shrunk since then throws
    // rather than returning a partly filled buffer.
    while (got < bytes.size()) {
        in.read(reinterpret_cast<char*>(bytes.data() + got), std::streamsize(bytes.size() - got));
        std::streamsize n = in.gcount();
        if (n <= 0) throw IOError("Unexpected end of stream");
        got += size_t(n);
    }
    return bytes;
}

std::string IOHelper::ReadAllText(const std::string& path) {
    std::vector<uint8_t> b = ReadAllBytes(path);
    // The byte order mark picks the decoding: UTF-8 loses its mark, FF FE and FE FF are UTF-16,
    // and bytes without a mark are returned unchanged and unchecked.
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return std::string(b.begin() + 3, b.end());
    bool le = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    bool be = b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (!le && !be) return std::string(b.begin(), b.end());
    std::u16string units;
    // Starts past the two-byte mark and joins byte pairs, so 41 00 in little-endian gives 0x0041.
    // An odd last byte is left out.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        units.push_back(le ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]));
    // Three bytes per unit is enough: a single unit needs at most three in UTF-8, and a surrogate
    // pair needs four for its two units.
    std::string out(units.size() * 3, '\0');
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    // A lone surrogate becomes U+FFFD instead of failing the whole read.
    Icu().strToUTF8WithSub(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(units.data()),
                           int32_t(units.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) Fail("Could not decode file", path);
    out.resize(size_t(len));
    return out;
}

// Splits at "\n", "\r\n" or a lone "\r". An end mark on the last line adds no empty line, so
// "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps its empty middle line. An empty file gives no
// lines.
std::vector<std::string> IOHelper::ReadAllLines(const std::string& path) {
    std::string text = ReadAllText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void IOHelper::WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
}

void IOHelper::WriteAllText(const std::string& path, std::string_view contents) {
    // The UTF-8 byte order mark, which ReadAllText strips again.
    std::string s = "\xEF\xBB\xBF";
    s += contents;
    WriteFile(path, s, false);
}

void IOHelper::WriteAllLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string s = "\xEF\xBB\xBF";
    for (const std::string& l : lines) s += l + "\n";
    WriteFile(path, s, false);
}

// Adds no byte order mark, which would otherwise land in the middle of an existing file.
void IOHelper::AppendAllText(const std::string& path, std::string_view contents) { WriteFile(path, contents, true); }

void IOHelper::CreateDirectory(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return;
    // GetDirectory decides what is created: "/data/a/c.txt" and "/data/a" both lead to "/data/a".
    std::string dir = GetDirectory(path);
    if (dir.empty()) return;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t i = dir.find('/', start);
        parts.push_back(dir.substr(start, i == std::string::npos ? std::string::npos : i - start));
        if (i == std::string::npos) break;
        start = i + 1;
    }
    if (parts.size() < 2) return;
    // The first part is a starting point, such as "C:" or, for "/data/a", an empty string that
    // makes the next level "/data".
    std::string current = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        current += "/" + parts[i];
        // Levels are made from the top down, since create_directory needs an existing parent; its
        // failure throws a filesystem_error, not an IOError.
        if (!fs::is_directory(current, ec)) fs::create_directory(current);
    }
}

void IOHelper::DeleteDirectory(const std::string& dir) {
    std::error_code ec;
    // A missing path or a plain file is left alone without an error.
    if (!fs::is_directory(dir, ec)) return;
    fs::remove_all(dir);
}

// Removes every directory of the tree that ends up holding nothing; a directory that still holds
// a file anywhere below it stays.
void IOHelper::DeleteEmptyDirectory(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    // Collected before recursing, so no entry is removed while the iterator is still walking the
    // directory.
    std::vector<fs::path> subdirs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_directory()) subdirs.push_back(e.path());
    // Children go first: a folder holding only empty folders is itself empty by the check below,
    // and this applies to the given root as well.
    for (const auto& s : subdirs) DeleteEmptyDirectory(s.string());
    if (fs::is_empty(dir)) fs::remove(dir);
}

}  // namespace vantor::CoreFoundation
