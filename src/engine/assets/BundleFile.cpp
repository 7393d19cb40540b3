#include "engine/assets/BundleFile.h"

#include <cstring>
#include <filesystem>
#include <set>

#include "engine/core/Error.h"

namespace vantor::engine {
namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
void Put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& o, uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

constexpr size_t kMinEntrySize = 1 + 2 + 2 + 8 + 8;

}  // namespace

void BundleFile::Parse(const uint8_t* h, size_t fileSize, const std::vector<uint8_t>& toc) {
    auto fail = [&](const std::string& why) -> void { throw FormatError("bundle '" + path_ + "': " + why); };
    if (std::memcmp(h, kMagic, 4) != 0) fail("not a bundle (bad magic)");
    if (Get16(h + 4) != kVersion) fail("unsupported version " + std::to_string(Get16(h + 4)));
    uint32_t count = Get32(h + 8);
    uint32_t tocSize = Get32(h + 12);
    if (tocSize != toc.size()) fail("table of contents truncated");
    if (count > tocSize / kMinEntrySize) fail("entry count " + std::to_string(count) + " exceeds the table");
    dataStart_ = kHeaderSize + uint64_t(tocSize);
    uint64_t dataSize = fileSize - dataStart_;
    size_t pos = 0;
    auto need = [&](size_t n) {
        if (toc.size() - pos < n) fail("table of contents truncated");
    };
    auto readString = [&](size_t len) {
        need(len);
        std::string s(reinterpret_cast<const char*>(toc.data() + pos), len);
        pos += len;
        return s;
    };
    std::set<std::pair<int, std::string>> seen;
    entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        need(1);
        uint8_t kind = toc[pos++];
        if (kind > 1) fail("entry " + std::to_string(i) + " has unknown kind " + std::to_string(kind));
        e.kind = EntryKind(kind);
        need(2);
        size_t nameLen = Get16(&toc[pos]);
        pos += 2;
        if (nameLen == 0 || nameLen > kMaxNameLength) fail("entry " + std::to_string(i) + " has a bad name length");
        e.name = readString(nameLen);
        if (e.name.find('\0') != std::string::npos) fail("entry " + std::to_string(i) + " name holds a NUL byte");
        need(2);
        size_t typeLen = Get16(&toc[pos]);
        pos += 2;
        if (typeLen > 256) fail("entry '" + e.name + "' has a bad type length");
        e.type = readString(typeLen);
        need(16);
        e.offset = Get64(&toc[pos]);
        e.size = Get64(&toc[pos + 8]);
        pos += 16;
        if (e.offset > dataSize || e.size > dataSize - e.offset) fail("entry '" + e.name + "' lies outside the file");
        if (!seen.insert({kind, e.name}).second) fail("entry '" + e.name + "' appears twice");
        entries_.push_back(std::move(e));
    }
    if (pos != toc.size()) fail("table of contents has trailing bytes");
}

std::unique_ptr<BundleFile> BundleFile::Open(const std::string& path) {
    std::unique_ptr<BundleFile> b(new BundleFile());
    b->path_ = path;
    b->file_.open(path, std::ios::binary);
    if (!b->file_) throw FormatError("bundle '" + path + "': cannot open");
    std::error_code ec;
    uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) throw FormatError("bundle '" + path + "': cannot read size");
    if (fileSize < kHeaderSize) throw FormatError("bundle '" + path + "': too short");
    uint8_t header[kHeaderSize];
    b->file_.read(reinterpret_cast<char*>(header), kHeaderSize);
    uint32_t tocSize = Get32(header + 12);
    if (tocSize > fileSize - kHeaderSize) throw FormatError("bundle '" + path + "': table of contents truncated");
    std::vector<uint8_t> toc(tocSize);
    if (tocSize) b->file_.read(reinterpret_cast<char*>(toc.data()), tocSize);
    if (!b->file_) throw FormatError("bundle '" + path + "': read failed");
    b->Parse(header, fileSize, toc);
    return b;
}

std::unique_ptr<BundleFile> BundleFile::FromBytes(std::vector<uint8_t> bytes, std::string label) {
    std::unique_ptr<BundleFile> b(new BundleFile());
    b->path_ = std::move(label);
    if (bytes.size() < kHeaderSize) throw FormatError("bundle '" + b->path_ + "': too short");
    uint32_t tocSize = Get32(bytes.data() + 12);
    if (tocSize > bytes.size() - kHeaderSize)
        throw FormatError("bundle '" + b->path_ + "': table of contents truncated");
    std::vector<uint8_t> toc(bytes.begin() + kHeaderSize, bytes.begin() + kHeaderSize + tocSize);
    b->Parse(bytes.data(), bytes.size(), toc);
    b->memory_ = std::move(bytes);
    b->inMemory_ = true;
    return b;
}

const BundleFile::Entry* BundleFile::Find(std::string_view name, EntryKind kind) const {
    for (auto& e : entries_)
        if (e.kind == kind && e.name == name) return &e;
    return nullptr;
}

std::vector<uint8_t> BundleFile::Read(const Entry& e) const {
    std::vector<uint8_t> out(e.size);
    if (inMemory_) {
        if (e.size) std::memcpy(out.data(), memory_.data() + dataStart_ + e.offset, e.size);
        return out;
    }
    std::lock_guard lock(mu_);
    file_.clear();
    file_.seekg(std::streamoff(dataStart_ + e.offset));
    if (e.size) file_.read(reinterpret_cast<char*>(out.data()), std::streamsize(e.size));
    if (!file_) throw FormatError("bundle '" + path_ + "': cannot read entry '" + e.name + "'");
    return out;
}

void BundleWriter::Add(BundleFile::EntryKind kind, std::string name, std::string type, std::vector<uint8_t> bytes) {
    if (name.empty() || name.size() > BundleFile::kMaxNameLength)
        throw ArgumentError("bundle entry name length out of range");
    if (type.size() > 256) throw ArgumentError("bundle entry type too long");
    for (auto& p : entries_)
        if (p.kind == kind && p.name == name) throw ArgumentError("bundle entry '" + name + "' added twice");
    entries_.push_back({kind, std::move(name), std::move(type), std::move(bytes)});
}

std::vector<uint8_t> BundleWriter::ToBytes() const {
    std::vector<uint8_t> toc;
    uint64_t offset = 0;
    for (auto& p : entries_) {
        toc.push_back(uint8_t(p.kind));
        Put16(toc, uint16_t(p.name.size()));
        toc.insert(toc.end(), p.name.begin(), p.name.end());
        Put16(toc, uint16_t(p.type.size()));
        toc.insert(toc.end(), p.type.begin(), p.type.end());
        Put64(toc, offset);
        Put64(toc, p.bytes.size());
        offset += p.bytes.size();
    }
    if (toc.size() > 0xffffffffu) throw ArgumentError("bundle table of contents too large");
    std::vector<uint8_t> out(BundleFile::kMagic, BundleFile::kMagic + 4);
    Put16(out, BundleFile::kVersion);
    Put16(out, 0);
    Put32(out, uint32_t(entries_.size()));
    Put32(out, uint32_t(toc.size()));
    out.insert(out.end(), toc.begin(), toc.end());
    for (auto& p : entries_) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

void BundleWriter::Save(const std::string& path) const {
    std::vector<uint8_t> bytes = ToBytes();
    std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw Error("cannot write '" + tmp + "'");
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        f.flush();
        if (!f) throw Error("cannot write '" + tmp + "'");
    }
    std::filesystem::rename(tmp, target);
}

}  // namespace vantor::engine
