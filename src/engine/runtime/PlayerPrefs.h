#pragma once
#include "engine/core/TypeHooks.h"
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantor::engine {

struct TypeInfo;

// Small persistent key/value store (static), kept in memory and written by Save to
// "<persistentDataPath>/PlayerPrefs.dat" (format in docs/engine-runtime.md). Loaded on first use.
// A key holds one typed value; reading it as another type gives the default. Main thread only.
//
// Save writes "PlayerPrefs.dat.tmp", syncs it and renames it over the old file, so a crash leaves
// either the old or the new file. A load ignores (and removes) a leftover temporary file. A file
// that fails its checks is refused as a whole: logged, moved aside to "PlayerPrefs.dat.corrupt",
// and the store starts empty.
class PlayerPrefs {
public:
    static void SetInt(std::string_view key, int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes when something changed since the last load or save. False (and logged) on failure;
    // the values stay in memory and the next Save tries again.
    static bool Save();

    static std::string FilePath();
    // Checks a prefs file image as a load would; the number of entries, or FormatError.
    static size_t CheckFile(std::span<const uint8_t> bytes);
    // Forgets the in-memory values without saving: the next use loads the file again (a restart).
    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine
