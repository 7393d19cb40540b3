#include "engine/script/LuaFileUtils.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {

namespace {
StateSlot<LuaFileUtils> fileUtils;
}  // namespace

VANTOR_STATE(kLuaFileUtilsState, "LuaFileUtils", fileUtils);

LuaFileUtils& LuaFileUtils::Instance() { return fileUtils.Get("LuaFileUtils"); }

void LuaFileUtils::AddSearchPath(const std::string& folder) {
    if (folder.empty() || !std::filesystem::path(folder).is_absolute())
        throw ArgumentError("LuaState.AddSearchPath: '" + folder + "' is not a full path");
    for (auto& p : searchPaths_)
        if (p == folder) return;
    searchPaths_.push_back(folder);
}

std::optional<std::string> LuaFileUtils::ReadFile(const std::string& fileName) const {
    if (reader_) return reader_(fileName);
    if (beZip) return std::nullopt;
    // Names come from the game's own scripts; keep them inside the search folders all the same.
    std::filesystem::path rel(fileName);
    if (rel.is_absolute()) return std::nullopt;
    for (auto& part : rel)
        if (part == "..") return std::nullopt;
    for (auto& folder : searchPaths_) {
        std::filesystem::path p = std::filesystem::path(folder) / rel;
        std::ifstream in(p, std::ios::binary);
        if (!in) continue;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    return std::nullopt;
}

}  // namespace vantor::engine
