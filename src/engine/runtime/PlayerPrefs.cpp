/*
 * Keeps the preferences in a sorted map held in a runtime state slot, and moves the whole map to
 * and from one checksummed binary file. Reads, writes and deletes of a key call Load first, which
 * does its work once per state. A change only touches the map and sets dirty; the disk waits for
 * Save, which encodes the full map again. Encode and Decode describe the same layout from both
 * sides, so a change to one needs the other and a new kVersion.
 */
#include "engine/runtime/PlayerPrefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <variant>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"

namespace vantor::engine {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[4] = {'V', 'N', 'P', 'P'};
constexpr uint16_t kVersion = 1;
constexpr size_t kMaxFileSize = 64u << 20;

using Value = std::variant<int32_t, float, std::string>;
using Store = std::map<std::string, Value, std::less<>>;

struct PrefsState {
    Store values;
    bool loaded = false;
    bool dirty = false;
};

StateSlot<PrefsState> prefsState;

PrefsState& PrefsS() { return prefsState.Get("PlayerPrefs"); }

// The reflected CRC-32 that zlib also uses: the nine ASCII bytes "123456789" give 0xCBF43926. The
// table is built on the first call and then shared.
uint32_t Crc32(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Low byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Layout: 12 header bytes (magic, version, two zero bytes, entry count), the entries in key order,
// then the checksum. A store holding only "a" = 5 takes 12 + 10 + 4 = 26 bytes, the entry being 1
// for the type, 4 + 1 for the key and 4 for the number.
std::vector<uint8_t> Encode(const Store& store) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(uint8_t(kVersion));
    out.push_back(uint8_t(kVersion >> 8));
    out.push_back(0);
    out.push_back(0);
    PutU32(out, uint32_t(store.size()));
    for (const auto& [key, value] : store) {
        // The tag is the alternative's position in Value plus one, so reordering the variant would
        // change the file format and break Decode's cases.
        out.push_back(uint8_t(value.index() + 1));
        PutU32(out, uint32_t(key.size()));
        out.insert(out.end(), key.begin(), key.end());
        if (auto* i = std::get_if<int32_t>(&value)) {
            PutU32(out, uint32_t(*i));
        } else if (auto* f = std::get_if<float>(&value)) {
            uint32_t bits;
            std::memcpy(&bits, f, 4);
            PutU32(out, bits);
        } else {
            const std::string& s = std::get<std::string>(value);
            PutU32(out, uint32_t(s.size()));
            out.insert(out.end(), s.begin(), s.end());
        }
    }
    PutU32(out, Crc32(out.data(), out.size()));
    return out;
}

// Bounds-checked reader over the whole file; every failure throws FormatError.
class PrefsReader {
public:
    PrefsReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    uint32_t U32() {
        Need(4);
        uint32_t v =
            uint32_t(p_[at_]) | uint32_t(p_[at_ + 1]) << 8 | uint32_t(p_[at_ + 2]) << 16 | uint32_t(p_[at_ + 3]) << 24;
        at_ += 4;
        return v;
    }
    uint8_t U8() {
        Need(1);
        return p_[at_++];
    }
    // Need runs before the string is built, so a damaged length throws instead of allocating up to
    // 4 GiB.
    std::string Bytes(uint32_t n) {
        Need(n);
        std::string s(reinterpret_cast<const char*>(p_ + at_), n);
        at_ += n;
        return s;
    }
    size_t left() const { return n_ - at_; }

private:
    void Need(size_t k) const {
        // at_ never passes n_, so the subtraction cannot wrap, whereas at_ + k could where size_t
        // has 32 bits.
        if (k > n_ - at_) throw FormatError("truncated");
    }
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

Store Decode(std::span<const uint8_t> bytes) {
    // Header and checksum alone make 16 bytes, an empty store; the subtractions below rely on this
    // minimum.
    if (bytes.size() < 16) throw FormatError("too short");
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) throw FormatError("not a prefs file");
    size_t body = bytes.size() - 4;
    PrefsReader tail(bytes.data() + body, 4);
    if (tail.U32() != Crc32(bytes.data(), body)) throw FormatError("checksum mismatch");
    PrefsReader r(bytes.data() + 4, body - 4);
    uint32_t version = r.U8() | uint32_t(r.U8()) << 8;
    if (version != kVersion) throw FormatError("unsupported version " + std::to_string(version));
    r.U8();
    r.U8();
    uint32_t count = r.U32();
    // A type byte, an empty key's length and a four-byte value or string length. Dividing keeps
    // the test free of overflow: 10 bytes left allow 10 / 9 = 1 entry.
    if (count > r.left() / 9) throw FormatError("entry count out of range");  // 9: smallest entry
    Store store;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = r.U8();
        std::string key = r.Bytes(r.U32());
        Value v;
        switch (type) {
            case 1: v = int32_t(r.U32()); break;
            case 2: {
                uint32_t bits = r.U32();
                float f;
                std::memcpy(&f, &bits, 4);
                v = f;
                break;
            }
            case 3: v = r.Bytes(r.U32()); break;
            default: throw FormatError("unknown value type " + std::to_string(type));
        }
        if (!store.emplace(std::move(key), std::move(v)).second) throw FormatError("duplicate key");
    }
    if (r.left() != 0) throw FormatError("trailing bytes");
    return store;
}

std::string TempPath() { return PlayerPrefs::FilePath() + ".tmp"; }

void Load() {
    PrefsState& s = PrefsS();
    if (s.loaded) return;
    // Set before the file is touched, so a missing or refused file is not tried again on each
    // access.
    s.loaded = true;
    s.dirty = false;
    s.values.clear();
    std::error_code ec;
    // A temporary file means a save died before its rename: the main file is the last complete one.
    if (fs::exists(TempPath(), ec)) {
        fs::remove(TempPath(), ec);
        Console::Warning("PlayerPrefs: ignored an unfinished save");
    }
    const std::string path = PlayerPrefs::FilePath();
    if (!fs::exists(path, ec)) return;
    try {
        auto size = fs::file_size(path, ec);
        if (ec) throw FormatError("cannot read: " + ec.message());
        if (size > kMaxFileSize) throw FormatError("file too large");
        std::vector<uint8_t> bytes(size);
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) throw FormatError("cannot read");
        s.values = Decode(bytes);
    } catch (const std::exception& e) {
        s.values.clear();
        // Moved aside so that the next Save does not overwrite it; an earlier .corrupt file is
        // replaced.
        fs::rename(path, path + ".corrupt", ec);
        Console::Error("PlayerPrefs: refused " + path + " (" + e.what() + "); starting with no preferences");
    }
}

// write may take only part of the buffer, so the loop goes on from where it stopped, and a
// signal's interruption is retried. On false, errno still holds the reason.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The rename is an entry in the folder, which needs its own fsync to survive a power loss. Failure
// is ignored: the new file is already in place.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Numbers are not converted: after SetInt("a", 3), GetFloat("a", 1.5f) gives 1.5.
template <class T>
T Get(std::string_view key, T dflt) {
    Load();
    auto it = PrefsS().values.find(key);
    if (it == PrefsS().values.end()) return dflt;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return dflt;
}

// Replaces value and type together. The map's std::less<> compares string_views directly, so a key
// string is built only for a new key. Setting an equal value still marks the store dirty.
void Set(std::string_view key, Value v) {
    Load();
    auto it = PrefsS().values.find(key);
    if (it == PrefsS().values.end()) PrefsS().values.emplace(std::string(key), std::move(v));
    else it->second = std::move(v);
    PrefsS().dirty = true;
}

}  // namespace

VANTOR_STATE(kPlayerPrefsState, "PlayerPrefs", prefsState);

size_t PlayerPrefs::CheckFile(std::span<const uint8_t> bytes) { return Decode(bytes).size(); }

std::string PlayerPrefs::FilePath() { return Application::persistentDataPath() + "/PlayerPrefs.dat"; }

void PlayerPrefs::SetInt(std::string_view key, int32_t value) { Set(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Set(key, value); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
int32_t PlayerPrefs::GetInt(std::string_view key, int32_t defaultValue) { return Get<int32_t>(key, defaultValue); }
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) { return Get<float>(key, defaultValue); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}

bool PlayerPrefs::HasKey(std::string_view key) {
    Load();
    return PrefsS().values.find(key) != PrefsS().values.end();
}

// A missing key leaves dirty alone, so it causes no write at the next Save.
void PlayerPrefs::DeleteKey(std::string_view key) {
    Load();
    auto it = PrefsS().values.find(key);
    if (it == PrefsS().values.end()) return;
    PrefsS().values.erase(it);
    PrefsS().dirty = true;
}

void PlayerPrefs::DeleteAll() {
    Load();
    if (PrefsS().values.empty()) return;
    PrefsS().values.clear();
    PrefsS().dirty = true;
}

bool PlayerPrefs::Save() {
    Load();
    if (!PrefsS().dirty) return true;
    const std::string path = FilePath(), tmp = TempPath();
    const std::string folder = fs::path(path).parent_path().string();
    auto fail = [&](const std::string& why) {
        Console::Error("PlayerPrefs: could not save " + path + ": " + why);
        return false;
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    std::vector<uint8_t> bytes = Encode(PrefsS().values);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::strerror(errno));
    // The data must be on disk before the rename, or a power loss could leave the final name on an
    // incomplete file.
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int err = errno;
    // close stands first so that the descriptor is released after a failed write too.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        fs::remove(tmp, ec);
        return fail(std::strerror(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        fs::remove(tmp, ec);
        return fail(std::strerror(err));
    }
    SyncFolder(folder);
    // Reached only after the rename, so each failure above leaves dirty set for another try.
    PrefsS().dirty = false;
    return true;
}

VANTOR_DEFINE_STATIC_LIBRARY(PlayerPrefs, "PlayerPrefs")
void PlayerPrefs::Bind(ClassBuilder<void>& b) {
    // Each getter is bound twice because C++ default arguments are not part of a callable's
    // signature; the short forms take the defaults declared in the header.
    b.StaticMethod("SetInt", [](const std::string& k, int32_t v) { PlayerPrefs::SetInt(k, v); })
        .StaticMethod("SetFloat", [](const std::string& k, float v) { PlayerPrefs::SetFloat(k, v); })
        .StaticMethod("SetString", [](const std::string& k, const std::string& v) { PlayerPrefs::SetString(k, v); })
        .StaticMethod("GetInt", [](const std::string& k) { return PlayerPrefs::GetInt(k); })
        .StaticMethod("GetInt", [](const std::string& k, int32_t d) { return PlayerPrefs::GetInt(k, d); })
        .StaticMethod("GetFloat", [](const std::string& k) { return PlayerPrefs::GetFloat(k); })
        .StaticMethod("GetFloat", [](const std::string& k, float d) { return PlayerPrefs::GetFloat(k, d); })
        .StaticMethod("GetString", [](const std::string& k) { return PlayerPrefs::GetString(k); })
        .StaticMethod("GetString",
                      [](const std::string& k, const std::string& d) { return PlayerPrefs::GetString(k, d); })
        .StaticMethod("HasKey", [](const std::string& k) { return PlayerPrefs::HasKey(k); })
        .StaticMethod("DeleteKey", [](const std::string& k) { PlayerPrefs::DeleteKey(k); })
        .StaticMethod("DeleteAll", [] { PlayerPrefs::DeleteAll(); })
        .StaticMethod("Save", [] { return PlayerPrefs::Save(); });
}

}  // namespace vantor::engine
