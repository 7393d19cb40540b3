#include "engine/assets/ZipArchive.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/core/SharedLibrary.h"

namespace vantor::engine {

namespace fs = std::filesystem;

namespace {

struct ZipState {
    ZipLimits limits;
};
StateSlot<ZipState> zipState;

// libzip, opened by the first archive: a run that extracts nothing never maps it (nor the
// libcrypto it brings). Built against libzip's header, so each function keeps its declared type.
struct ZipLibrary {
    SharedLibrary lib{"libzip.so.4", "zip archives"};
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&::zip_error_strerror) error_strerror = nullptr;
    decltype(&::zip_error_fini) error_fini = nullptr;
    decltype(&::zip_set_default_password) set_default_password = nullptr;
    decltype(&::zip_get_num_entries) get_num_entries = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_stat_init) stat_init = nullptr;
    decltype(&::zip_stat_index) stat_index = nullptr;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes = nullptr;
    decltype(&::zip_fopen_index) fopen_index = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_file_strerror) file_strerror = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;

    ZipLibrary() {
        lib.Bind(open, "zip_open");
        lib.Bind(error_init_with_code, "zip_error_init_with_code");
        lib.Bind(error_strerror, "zip_error_strerror");
        lib.Bind(error_fini, "zip_error_fini");
        lib.Bind(set_default_password, "zip_set_default_password");
        lib.Bind(get_num_entries, "zip_get_num_entries");
        lib.Bind(discard, "zip_discard");
        lib.Bind(stat_init, "zip_stat_init");
        lib.Bind(stat_index, "zip_stat_index");
        lib.Bind(file_get_external_attributes, "zip_file_get_external_attributes");
        lib.Bind(fopen_index, "zip_fopen_index");
        lib.Bind(strerror, "zip_strerror");
        lib.Bind(fread, "zip_fread");
        lib.Bind(file_strerror, "zip_file_strerror");
        lib.Bind(fclose, "zip_fclose");
    }
};

// Made once for the process (any thread may be first) and never changed after.
const ZipLibrary& Zip() {
    static const ZipLibrary lib;
    return lib;
}

zip_t* Archive(void* a) { return static_cast<zip_t*>(a); }
zip_file_t* File(void* f) { return static_cast<zip_file_t*>(f); }

constexpr uint8_t kUnixSystem = ZIP_OPSYS_UNIX;
constexpr uint32_t kFileTypeMask = 0170000, kLinkType = 0120000;

// Whether `path` lies inside `root` (both absolute and without links).
bool Inside(const fs::path& path, const fs::path& root) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the trailing separator of a folder path
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

}  // namespace

VANTOR_STATE(kZipState, "Zip", zipState);

ZipLimits ZipLimits::Current() { return zipState.Get("Zip").limits; }
void ZipLimits::SetCurrent(const ZipLimits& limits) { zipState.Get("Zip").limits = limits; }

ZipReader::ZipReader(const std::string& path) : path_(path) {
    int err = 0;
    zip_t* za = Zip().open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) {
        zip_error_t e;
        Zip().error_init_with_code(&e, err);
        std::string why = Zip().error_strerror(&e);
        Zip().error_fini(&e);
        throw ZipError("cannot open the zip archive " + path + ": " + why);
    }
    Zip().set_default_password(za, "");
    archive_ = za;
    zip_int64_t n = Zip().get_num_entries(za, 0);
    count_ = n > 0 ? size_t(n) : 0;
}

ZipReader::~ZipReader() {
    Close();
    if (archive_) Zip().discard(Archive(archive_));
}

ZipReader::Entry ZipReader::EntryAt(size_t index) const {
    Entry e;
    zip_stat_t st;
    Zip().stat_init(&st);
    if (Zip().stat_index(Archive(archive_), zip_uint64_t(index), ZIP_FL_ENC_GUESS, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME))
        throw ZipError("damaged zip archive " + path_ + ": entry " + std::to_string(index) + " cannot be read");
    e.name = st.name;
    e.isFolder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (Zip().file_get_external_attributes(Archive(archive_), zip_uint64_t(index), 0, &opsys, &attributes) == 0 &&
        opsys == kUnixSystem)
        e.isLink = ((attributes >> 16) & kFileTypeMask) == kLinkType;
    return e;
}

void ZipReader::Open(size_t index) {
    Close();
    file_ = Zip().fopen_index(Archive(archive_), zip_uint64_t(index), 0);
    if (!file_)
        throw ZipError("damaged zip archive " + path_ + ": " + Zip().strerror(Archive(archive_)) + " (entry " +
                       std::to_string(index) + ")");
}

size_t ZipReader::Read(char* buffer, size_t n) {
    zip_int64_t got = Zip().fread(File(file_), buffer, n);
    if (got < 0) throw ZipError("damaged zip archive " + path_ + ": " + Zip().file_strerror(File(file_)));
    return size_t(got);
}

void ZipReader::Close() {
    if (file_) Zip().fclose(File(file_));
    file_ = nullptr;
}

std::string SafeEntryPath(std::string_view name) {
    auto refuse = [&](const char* why) -> std::string {
        throw ZipError("zip entry \"" + std::string(name) + "\" refused: " + why);
    };
    if (name.find('\0') != std::string_view::npos) return refuse("the name holds a NUL");
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    if (!n.empty() && n.front() == '/') return refuse("the path is absolute");
    if (n.size() >= 2 && n[1] == ':') return refuse("the path names a drive");
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        std::string part = n.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return refuse("the path climbs out of the destination");
            parts.pop_back();
            continue;
        }
        if (part.find(':') != std::string::npos) return refuse("the path names a drive or a stream");
        parts.push_back(std::move(part));
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

void ExtractZip(const std::string& file, const std::string& destDir, const ZipLimits& limits,
                const std::atomic<bool>* cancel) {
    ZipReader zip(file);
    if (zip.EntryCount() > limits.maxEntries)
        throw ZipError("zip archive " + file + " has " + std::to_string(zip.EntryCount()) + " entries, more than " +
                       std::to_string(limits.maxEntries));
    std::error_code ec;
    const fs::path root = fs::canonical(fs::path(destDir), ec);
    if (ec) throw ZipError("zip destination " + destDir + " cannot be resolved: " + ec.message());
    char buffer[2048];
    uint64_t total = 0;
    for (size_t i = 0; i < zip.EntryCount(); ++i) {
        ZipReader::Entry e = zip.EntryAt(i);
        if (e.isLink) throw ZipError("zip entry \"" + e.name + "\" refused: it is a link");
        std::string rel = SafeEntryPath(e.name);
        // A folder entry, or a name that normalises to the destination itself: only its folders.
        bool folderOnly = e.isFolder || rel.empty();
        size_t slash = rel.rfind('/');
        std::string dirPart = folderOnly ? rel : slash == std::string::npos ? std::string() : rel.substr(0, slash);
        fs::path dir = root / dirPart;
        fs::create_directories(dir, ec);
        if (ec) throw ZipError("zip entry \"" + e.name + "\": cannot make the folder " + dir.string());
        // A link already under the destination must not carry the write elsewhere.
        fs::path realDir = fs::canonical(dir, ec);
        if (ec || !Inside(realDir, root))
            throw ZipError("zip entry \"" + e.name + "\" refused: its folder leads out of the destination");
        if (folderOnly) continue;
        if (e.size > limits.maxEntryBytes)
            throw ZipError("zip entry \"" + e.name + "\" is larger than the limit of " +
                           std::to_string(limits.maxEntryBytes) + " bytes");
        fs::path out = realDir / rel.substr(slash == std::string::npos ? 0 : slash + 1);
        if (fs::is_symlink(fs::symlink_status(out, ec))) fs::remove(out, ec);
        zip.Open(i);
        std::ofstream os(out, std::ios::binary | std::ios::trunc);
        if (!os) throw ZipError("zip entry \"" + e.name + "\": cannot write " + out.string());
        uint64_t written = 0;
        for (;;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw ZipError("extraction of " + file + " was stopped");
            size_t got = zip.Read(buffer, sizeof buffer);
            if (got == 0) break;
            written += got;
            total += got;
            // Declared sizes can lie: what is read is what counts.
            if (written > limits.maxEntryBytes)
                throw ZipError("zip entry \"" + e.name + "\" is larger than the limit of " +
                               std::to_string(limits.maxEntryBytes) + " bytes");
            if (total > limits.maxTotalBytes)
                throw ZipError("zip archive " + file + " extracts to more than the limit of " +
                               std::to_string(limits.maxTotalBytes) + " bytes");
            os.write(buffer, std::streamsize(got));
            if (!os) throw ZipError("zip entry \"" + e.name + "\": write to " + out.string() + " failed");
        }
        zip.Close();
    }
}

}  // namespace vantor::engine
