#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::engine {

// The on-disk bundle container (".vantor3d"): typed, named entries in stored order. Layout in
// docs/bundle-format.md. Reading is bounds-checked: a malformed file is refused as a whole.
class BundleFile {
public:
    enum class EntryKind : uint8_t { Asset = 0, Scene = 1 };
    struct Entry {
        EntryKind kind = EntryKind::Asset;
        std::string name;  // asset file name with extension, or scene name
        std::string type;  // type tag, e.g. "TextAsset", "GameObject", "Scene"
        uint64_t offset = 0;  // within the data section
        uint64_t size = 0;
    };

    static constexpr char kMagic[4] = {'V', '3', 'D', 'B'};
    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kMaxNameLength = 4096;

    // Opens and validates the table of contents; throws FormatError naming the file and the fault.
    static std::unique_ptr<BundleFile> Open(const std::string& path);
    // Parses a whole bundle held in memory (used by tests and fuzzing).
    static std::unique_ptr<BundleFile> FromBytes(std::vector<uint8_t> bytes, std::string label = "<memory>");

    const std::string& path() const { return path_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* Find(std::string_view name, EntryKind kind = EntryKind::Asset) const;
    // The bytes of one entry; thread-safe (async loads read from a worker).
    std::vector<uint8_t> Read(const Entry& e) const;

private:
    BundleFile() = default;
    void Parse(const uint8_t* header, size_t fileSize, const std::vector<uint8_t>& toc);

    std::string path_;
    std::vector<Entry> entries_;
    uint64_t dataStart_ = 0;
    mutable std::mutex mu_;
    mutable std::ifstream file_;
    std::vector<uint8_t> memory_;  // FromBytes
    bool inMemory_ = false;
};

// Writes a bundle: entries in the order they are added.
class BundleWriter {
public:
    void Add(BundleFile::EntryKind kind, std::string name, std::string type, std::vector<uint8_t> bytes);
    void AddAsset(std::string name, std::string type, std::vector<uint8_t> bytes) {
        Add(BundleFile::EntryKind::Asset, std::move(name), std::move(type), std::move(bytes));
    }
    std::vector<uint8_t> ToBytes() const;
    // Atomic: written to a temporary file beside the target, then renamed over it.
    void Save(const std::string& path) const;
    size_t count() const { return entries_.size(); }

private:
    struct Pending {
        BundleFile::EntryKind kind;
        std::string name, type;
        std::vector<uint8_t> bytes;
    };
    std::vector<Pending> entries_;
};

}  // namespace vantor::engine
