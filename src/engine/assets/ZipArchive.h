#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Error.h"

namespace vantor::engine {

// A zip archive that cannot be read or extracted safely; the message names the archive and, for
// an entry, the entry.
class ZipError : public Error {
public:
    using Error::Error;
};

// What one extraction may write. The defaults come from the content settings ("zip" in
// settings.json); a limit of 0 refuses every byte.
struct ZipLimits {
    uint64_t maxEntryBytes = 256ull << 20;
    uint64_t maxTotalBytes = 1ull << 30;
    uint64_t maxEntries = 65536;

    static ZipLimits Current();
    static void SetCurrent(const ZipLimits& limits);
};

// Reads one archive entry by entry, in archive order; an entry's bytes are read sequentially.
// Entries are opened with an empty password. Not shared between threads.
class ZipReader {
public:
    struct Entry {
        std::string name;  // as stored
        bool isFolder = false;  // the name ends with "/"
        bool isLink = false;  // a symbolic link by its stored file mode
        uint64_t size = 0;  // as declared; reads are still counted
    };

    explicit ZipReader(const std::string& path);  // ZipError when it is not a readable archive
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    size_t EntryCount() const { return count_; }
    Entry EntryAt(size_t index) const;

    // Opens entry `index` for reading; one entry is open at a time.
    void Open(size_t index);
    // Up to `n` bytes of the open entry; 0 at its end.
    size_t Read(char* buffer, size_t n);
    void Close();

private:
    std::string path_;
    void* archive_ = nullptr;
    void* file_ = nullptr;
    size_t count_ = 0;
};

// The path below the destination folder that entry `name` may be written to: "\" read as "/",
// "." and empty components dropped, ".." applied. Refuses (ZipError naming the entry) a name that
// is absolute, names a drive or climbs out of the destination, or that holds a NUL.
std::string SafeEntryPath(std::string_view name);

// Extracts `file` into `destDir` (a folder ending with "/", made by the caller) with a 2048-byte
// buffer. Links and unsafe names are refused, and so is any write past `limits`; nothing is
// written outside destDir, also not through a link already inside it. An existing file is
// replaced. `cancel`, when set and raised, stops at the next read. ZipError on any failure; what
// was written stays. Safe to call on any thread: it reads no engine state.
void ExtractZip(const std::string& file, const std::string& destDir, const ZipLimits& limits,
                const std::atomic<bool>* cancel = nullptr);

}  // namespace vantor::engine
