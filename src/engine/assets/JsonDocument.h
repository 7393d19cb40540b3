#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantor::engine {

// JSON content files read with the line of every object and key, so that a reader can say where a
// file is wrong. Lines live in hidden members of each object (names starting with '\x01'); skip
// them with IsHidden when walking an object's own keys.
class JsonDocument {
public:
    using Json = nlohmann::json;

    // FormatError "<file>:<line>: <reason>" for malformed JSON.
    static Json Parse(std::string_view text, const std::string& fileName);
    // Reads a whole file; FormatError when it cannot be read.
    static std::string ReadFile(const std::string& path);

    static int LineOf(const Json& object);  // 0 when unknown
    static int LineOfKey(const Json& object, std::string_view key);  // the object's line when unknown
    // The line of element `index` of the array held by `key`; the key's line when unknown.
    static int LineOfItem(const Json& object, std::string_view key, size_t index);
    static bool IsHidden(std::string_view key) { return !key.empty() && key[0] == '\x01'; }

    // "<file>:<line>: <reason>"
    [[noreturn]] static void Fail(const std::string& file, int line, const std::string& reason);
};

}  // namespace vantor::engine
