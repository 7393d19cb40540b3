#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantor::engine {

// Finds and reads script files for the state. While the reader hook is set, it is the only source;
// without it the search folders on disk are tried in order. In zip mode scripts come from bundles
// (through the hook) and the state adds no default folders.
class LuaFileUtils {
public:
    using Reader = std::function<std::optional<std::string>(const std::string& fileName)>;

    static LuaFileUtils& Instance();  // the current runtime's

    bool beZip = false;
    // Folders a new state adds to the search path unless in zip mode (full paths).
    std::vector<std::string> defaultSearchPaths;

    void SetReader(Reader r) { reader_ = std::move(r); }
    const Reader& reader() const { return reader_; }

    // A full (absolute) folder path; anything else is refused with ArgumentError.
    void AddSearchPath(const std::string& folder);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    void ClearSearchPaths() { searchPaths_.clear(); }

    // The bytes of `fileName` ("Main.lua", "a/b.lua"), or nothing when no source has it.
    std::optional<std::string> ReadFile(const std::string& fileName) const;

private:
    Reader reader_;
    std::vector<std::string> searchPaths_;
};

}  // namespace vantor::engine
