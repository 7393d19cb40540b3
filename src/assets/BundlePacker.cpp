#include "assets/BundlePacker.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "assets/AssetBundleDatabase.h"
#include "assets/AssetsStates.h"
#include "engine/EngineStates.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/JsonDocument.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneFile.h"
#include "engine/assets/SettingsFile.h"
#include "engine/core/Error.h"
#include "engine/navmesh/NavMeshSurface.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/SpriteAsset.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/video/VideoPlayer.h"
#include "engine/scene/TagManager.h"
#include "framework/FrameworkStates.h"
#include "framework/helpers/StringHelper.h"

namespace vantor::assets {

using CoreFoundation::StringHelper;

namespace fs = std::filesystem;
using engine::BundleFile;
using engine::BundleWriter;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw Error("cannot read '" + p.string() + "'");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw Error("cannot read '" + p.string() + "'");
    return bytes;
}

// Every file below `root`, as '/'-separated relative paths in a stable order. A link is followed
// only while it stays inside `content`; anything that is not a readable regular file (a broken
// link, a device, a pipe) is refused rather than skipped.
std::vector<std::string> Walk(const fs::path& root, const fs::path& content) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    const fs::path inside = fs::weakly_canonical(content);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec) throw Error("cannot list '" + root.string() + "': " + ec.message());
        const fs::path& p = it->path();
        if (it->is_symlink()) {
            std::error_code lec;
            const fs::path target = fs::canonical(p, lec);
            if (lec) throw Error("cannot read '" + p.string() + "': a link to nothing");
            auto rel = target.lexically_relative(inside);
            if (rel.empty() || *rel.begin() == "..")
                throw Error("'" + p.string() + "' links to '" + target.string() + "', outside the content folder");
        }
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) throw Error("cannot read '" + p.string() + "': not a regular file");
        out.push_back(p.lexically_relative(root).generic_string());  // a link keeps its own name
    }
    if (ec) throw Error("cannot list '" + root.string() + "': " + ec.message());
    std::sort(out.begin(), out.end());
    return out;
}

// True when `p` is `base` or lies below it (both canonical).
bool IsWithin(const fs::path& p, const fs::path& base) {
    const fs::path rel = p.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

// Whether `out` may be replaced as a whole: missing, an empty folder, or a folder an earlier pack
// wrote (it holds the marker). Anything else is the user's and is refused.
void CheckReplaceable(const fs::path& out) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(out, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw Error("cannot read '" + out.string() + "': " + ec.message());
    if (!fs::exists(st)) return;
    if (!fs::is_directory(st)) throw Error("the output '" + out.string() + "' is not a folder");
    const bool empty = fs::is_empty(out, ec);
    if (ec) throw Error("cannot read '" + out.string() + "': " + ec.message());
    if (empty) return;
    const fs::path marker = out / BundlePacker::kOutputMarker;
    if (fs::is_regular_file(fs::symlink_status(marker, ec))) {
        const std::string want = std::string(BundlePacker::kOutputMarkerText) + "\n";
        std::string first(want.size(), '\0');
        std::ifstream f(marker, std::ios::binary);
        f.read(first.data(), std::streamsize(first.size()));
        if (f && first == want) return;
    }
    throw Error("the output folder '" + out.string() +
                "' holds files and is not the output of an earlier pack (it has no " +
                std::string(BundlePacker::kOutputMarker) +
                " marker); the whole folder would be replaced, so pack into a new or empty folder instead");
}

// Writes the bundles into a fresh folder beside `out`, then puts it in place of `out` in one step,
// so readers see the old set or the new one, never a mix; nothing is left behind on failure.
class StagedOutput {
public:
    explicit StagedOutput(const fs::path& out) : out_(out) {
        fs::path parent = out_.parent_path();
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw Error("cannot create '" + parent.string() + "': " + ec.message());
        // A new name: a folder that happens to be called like a staging folder is never reused.
        const std::string base = out_.filename().string() + ".staging-" + std::to_string(::getpid()) + "-";
        for (int n = 0; n < 100 && stage_.empty(); ++n) {
            const fs::path candidate = parent / (base + std::to_string(n));
            if (fs::create_directory(candidate, ec)) stage_ = candidate;
            else if (ec) throw Error("cannot create '" + candidate.string() + "': " + ec.message());
        }
        if (stage_.empty()) throw Error("cannot create a staging folder in '" + parent.string() + "'");
    }
    ~StagedOutput() {
        std::error_code ec;
        if (!stage_.empty()) fs::remove_all(stage_, ec);
    }
    const fs::path& folder() const { return stage_; }
    void Commit() {
        {
            std::ofstream marker(stage_ / BundlePacker::kOutputMarker, std::ios::binary);
            marker << BundlePacker::kOutputMarkerText << "\n";
            marker.close();
            if (!marker) throw Error("cannot write '" + (stage_ / BundlePacker::kOutputMarker).string() + "'");
        }
        CheckReplaceable(out_);  // again: the folder may have changed while the bundles were written
        std::error_code ec;
        if (fs::exists(fs::symlink_status(out_, ec))) {
            // Exchanged in one step: the old set ends up in the staging folder, removed below.
            if (::renameat2(AT_FDCWD, stage_.c_str(), AT_FDCWD, out_.c_str(), RENAME_EXCHANGE) != 0)
                throw Error("cannot replace '" + out_.string() + "': " + std::strerror(errno));
        } else {
            fs::rename(stage_, out_, ec);
            if (ec) throw Error("cannot move the bundles into '" + out_.string() + "': " + ec.message());
            stage_.clear();
        }
    }

private:
    fs::path out_, stage_;
};

struct PendingBundle {
    BundleWriter writer;
    std::vector<std::string> names;
    std::set<std::string> deps;
};

void CollectStrings(const nlohmann::json& j, std::vector<std::string>& out, int depth = 0) {
    if (depth > 256) return;
    if (j.is_string()) out.push_back(j.get<std::string>());
    else if (j.is_array() || j.is_object())
        for (auto& e : j) CollectStrings(e, out, depth + 1);
}

// The paths of {"asset": "<path>"} references: object fields naming an asset of the content.
void CollectAssetRefs(const nlohmann::json& j, std::vector<std::string>& out, int depth = 0) {
    if (depth > 256) return;
    if (j.is_object() && j.size() == 1 && j.contains("asset") && j["asset"].is_string())
        out.push_back(j["asset"].get<std::string>());
    else if (j.is_array() || j.is_object())
        for (auto& e : j) CollectAssetRefs(e, out, depth + 1);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        if (!s.empty()) s += '\n';
        s += l;
    }
    return s;
}

// Reads content files with the readers the client reads them with, in a runtime of its own (so
// the settings' layers and tags, and the objects a scene makes, never reach the caller's), and
// keeps every refusal as "<file>:<line>: <reason>".
class ContentChecker {
public:
    explicit ContentChecker(std::span<const engine::StateList> states)
        : runtime_(states.empty() ? std::span<const engine::StateList>(Defaults()) : states) {
        for (int i = 0; i < engine::TagManager::kLayerCount; ++i) layers_[i] = engine::TagManager::LayerToName(i);
        tags_ = engine::TagManager::tags();
    }
    // The layer and tag names are process-wide, outside any runtime: put back as they were.
    ~ContentChecker() {
        engine::TagManager::Reset();
        for (int i = 0; i < engine::TagManager::kLayerCount; ++i)
            if (engine::TagManager::LayerToName(i) != layers_[i]) engine::TagManager::SetLayerName(i, layers_[i]);
        for (const std::string& t : tags_) engine::TagManager::AddTag(t);
    }
    ContentChecker(const ContentChecker&) = delete;
    ContentChecker& operator=(const ContentChecker&) = delete;

    // The settings first: scenes and prefabs name their layers and tags. A refused settings file
    // leaves them unchecked, as every layer name in them would be refused too.
    void Settings(const std::string& text, const std::string& label) {
        Run(label, [&] { engine::SettingsFile::Parse(text, label).Apply(); });
        settingsRead_ = problems_.empty();
    }

    // By the type tag the client gives the file (a bundle entry or a resources file).
    void Asset(const std::string& typeTag, const std::string& text, const std::string& label) {
        if (typeTag == "GameObject") {
            if (!settingsRead_) return;
            Run(label, [&] {
                engine::SceneContent c = engine::SceneFile::Parse(text, label);
                if (c.roots.size() != 1) throw FormatError(label + ": a prefab holds exactly one root object");
            });
        } else if (typeTag == "Scene") {
            if (settingsRead_) Run(label, [&] { engine::SceneFile::Parse(text, label); });
        } else if (typeTag == "Shader") {
            Run(label, [&] { engine::Shader::Parse(text, label); });
        } else if (typeTag == "ShaderVariantCollection") {
            Run(label, [&] { engine::ShaderVariantCollection::Parse(text, label); });
        } else if (typeTag == "Material") {
            Run(label, [&] {
                try {
                    engine::Material::Parse(text, label);
                } catch (const FormatError&) {
                    // The material reader names no line: malformed JSON gets the line it breaks at.
                    engine::JsonDocument::Parse(text, label);
                    throw;
                }
            });
        } else if (typeTag == "NavMeshData") {
            Run(label, [&] { engine::NavMeshData::Parse(text, label); });
        } else if (typeTag == "SpriteAtlas") {
            Run(label, [&] { engine::SpriteAtlas::Parse(text, label); });
        } else if (typeTag == "SpriteAsset") {
            Run(label, [&] { engine::SpriteAsset::Parse(text, label); });
        }
    }

    void Video(const std::string& text, const std::string& label) {
        Run(label, [&] { engine::VideoHeader::Parse(text, label); });
    }

    const std::vector<std::string>& problems() const { return problems_; }

private:
    static const std::vector<engine::StateList>& Defaults() {
        static const std::vector<engine::StateList> lists{engine::EngineStates(), CoreFoundation::FrameworkStates(),
                                                          AssetsStates()};
        return lists;
    }
    template <class F>
    void Run(const std::string& label, F&& read) {
        try {
            read();
        } catch (const Error& e) {
            std::string why = e.what();
            problems_.push_back(why.starts_with(label + ":") ? why : label + ": " + why);
        }
    }

    engine::Runtime runtime_;
    std::array<std::string, engine::TagManager::kLayerCount> layers_;
    std::vector<std::string> tags_;
    std::vector<std::string> problems_;
    bool settingsRead_ = true;
};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The output as one canonical folder path: "OUT/" and "." name the folder itself, and a link to a
// folder is followed so the checks and the exchange apply to the folder it names.
fs::path ResolveOutput(const std::string& outDir) {
    if (outDir.empty()) throw Error("no output folder given");
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(outDir), ec);
    if (ec) throw Error("cannot read the output '" + outDir + "': " + ec.message());
    out = out.lexically_normal();
    if (out.has_relative_path() && out.filename().empty()) out = out.parent_path();
    if (!out.has_relative_path()) throw Error("cannot pack into '" + out.string() + "', the file system's root");
    return out;
}

}  // namespace

BundlePacker::ContentError::ContentError(std::vector<std::string> problems)
    : Error(Joined(problems)), problems_(std::move(problems)) {}

std::string BundlePacker::ScriptAssetName(const std::string& rel) {
    std::string s = StringHelper::ToLowerAscii(rel);
    if (s.find('/') == std::string::npos && s.find('\\') == std::string::npos) s = "_" + s;
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

std::string BundlePacker::TypeTagFor(const std::string& fileName) {
    std::string ext = StringHelper::ToLowerAscii(fs::path(fileName).extension().string());
    if (ext == ".prefab") return "GameObject";
    if (ext == ".scene") return "Scene";
    if (ext == ".png") return "Texture2D";
    if (ext == ".mat") return "Material";
    if (ext == ".shader") return "Shader";
    if (ext == ".shadervariants") return "ShaderVariantCollection";
    if (ext == ".mesh") return "Mesh";
    if (ext == ".anim") return "AnimationClip";
    if (ext == ".controller") return "AnimatorController";
    if (ext == ".navmesh") return "NavMeshData";
    if (ext == ".spriteatlas") return "SpriteAtlas";
    if (ext == ".emojiatlas") return "SpriteAsset";
    if (ext == ".wav") return "AudioClip";
    if (ext == ".mixer") return "AudioMixer";
    return "TextAsset";
}

bool BundlePacker::IsValidVersion(const std::string& v) {
    if (v.empty()) return false;
    int parts = 0;
    size_t i = 0;
    while (i <= v.size()) {
        size_t j = v.find('.', i);
        if (j == std::string::npos) j = v.size();
        std::string part = v.substr(i, j - i);
        if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
        ++parts;
        i = j + 1;
    }
    return parts >= 1 && parts <= 4;
}

BundlePacker::Result BundlePacker::Pack(const Options& o) {
    if (!IsValidVersion(o.version))
        throw Error("bad version '" + o.version + "': expected A.B.C.D of decimal integers");
    fs::path content(o.contentDir);
    if (!fs::is_directory(content)) throw Error("content folder '" + o.contentDir + "' does not exist");
    const fs::path out = ResolveOutput(o.outDir);
    {
        std::error_code ec;
        const fs::path realContent = fs::canonical(content, ec);
        if (ec) throw Error("cannot read the content folder '" + o.contentDir + "': " + ec.message());
        if (IsWithin(out, realContent))
            throw Error("the output '" + out.string() + "' is or lies inside the content folder '" +
                        realContent.string() + "'");
        if (IsWithin(realContent, out))
            throw Error("the output '" + out.string() + "' holds the content folder '" + realContent.string() + "'");
    }
    CheckReplaceable(out);
    // One spelling of the scenes folder, the one the client reads: another would pack scenes no
    // run finds.
    {
        std::error_code ec;
        for (fs::directory_iterator it(content, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name != kScenesFolder && StringHelper::ToLowerAscii(name) == kScenesFolder)
                throw Error("the scenes folder is spelled '" + std::string(kScenesFolder) + "/' (the client reads " +
                            (content / kScenesFolder).string() + "/), not '" + name + "/': rename '" +
                            (content / name).string() + "' to '" + (content / kScenesFolder).string() + "'");
        }
        if (ec) throw Error("cannot list '" + content.string() + "': " + ec.message());
    }
    std::map<std::string, PendingBundle> bundles;
    Result result;
    std::optional<ContentChecker> checker;
    if (o.checkContent) checker.emplace(o.checkStates);
    if (checker && fs::exists(content / "settings.json")) {
        const fs::path settings = content / "settings.json";
        checker->Settings(Text(ReadFile(settings)), settings.string());
    }

    auto addEntry = [&](const std::string& bundle, BundleFile::EntryKind kind, const std::string& name,
                        const std::string& type, std::vector<uint8_t> bytes, const std::string& source) {
        PendingBundle& b = bundles[bundle];
        for (auto& n : b.names)
            if (n == name)
                throw Error("'" + source + "' maps to the entry '" + name + "' of " + bundle + ", already taken");
        b.writer.Add(kind, name, type, std::move(bytes));
        b.names.push_back(name);
        ++result.files;
    };

    // Scripts.
    for (const std::string& rel : Walk(content / "Lua", content)) {
        std::string bundle = rel.starts_with("Include") ? "Lua/lua_include.vantor3d" : "Lua/lua.vantor3d";
        addEntry(bundle, BundleFile::EntryKind::Asset, ScriptAssetName(rel), "TextAsset",
                 ReadFile(content / "Lua" / rel), "Lua/" + rel);
    }

    // Assets: remember where each asset path went, to turn references into dependencies.
    std::map<std::string, std::string> bundleOfAsset;  // path (with and without extension) -> bundle
    std::vector<std::pair<std::string, std::string>> referrers;  // (bundle, source file)
    for (const std::string& rel : Walk(content / "Assets", content)) {
        std::string bundle = AssetBundleDatabase::GetAssetBundleNameByAssetName(rel);
        std::string file = fs::path(rel).filename().string();
        std::string type = TypeTagFor(file);
        std::vector<uint8_t> bytes = ReadFile(content / "Assets" / rel);
        if (checker) checker->Asset(type, Text(bytes), (content / "Assets" / rel).string());
        addEntry(bundle, BundleFile::EntryKind::Asset, file, type, std::move(bytes), "Assets/" + rel);
        bundleOfAsset[rel] = bundle;
        bundleOfAsset[fs::path(rel).replace_extension().generic_string()] = bundle;
        if (type == "GameObject") referrers.emplace_back(bundle, (content / "Assets" / rel).string());
    }
    const fs::path scenes = content / kScenesFolder;
    for (const std::string& rel : Walk(scenes, content)) {
        std::string file = fs::path(rel).filename().string();
        std::string sceneName =
            file.ends_with(".scene.json") ? file.substr(0, file.size() - 11) : fs::path(rel).stem().string();
        std::string bundle = AssetBundleDatabase::GetSceneABNameByName(sceneName);
        std::string source = scenes.filename().string() + "/" + rel;
        std::vector<uint8_t> bytes = ReadFile(scenes / rel);
        if (checker) checker->Asset("Scene", Text(bytes), (scenes / rel).string());
        addEntry(bundle, BundleFile::EntryKind::Scene, sceneName, "Scene", std::move(bytes), source);
        referrers.emplace_back(bundle, (scenes / rel).string());
    }
    // The built-in resources are read from the content folder itself, by the same readers.
    const fs::path resources = content / "Resources";
    if (checker)
        for (const std::string& rel : Walk(resources, content))
            checker->Asset(engine::Resources::TypeTagOf(rel), Text(ReadFile(resources / rel)),
                           (resources / rel).string());
    // Videos: checked with the player's header reader, then copied as they are.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> videos;
    for (const std::string& rel : Walk(content / "Video", content)) {
        std::vector<uint8_t> bytes = ReadFile(content / "Video" / rel);
        if (checker) {
            const fs::path label = content / "Video" / rel;
            checker->Video(Text(bytes), label.string());
        }
        result.videos.push_back("Video/" + rel);
        videos.emplace_back("Video/" + rel, std::move(bytes));
    }
    if (fs::exists(content / "settings.json")) result.keptInContent.push_back("settings.json");
    if (fs::is_directory(resources)) result.keptInContent.push_back("Resources/");
    if (checker && !checker->problems().empty()) throw ContentError(checker->problems());
    checker.reset();

    // Everything else in the content folder is not packed: said, file by file.
    {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(content, ec), end; it != end; it.increment(ec)) {
            if (ec) throw Error("cannot list '" + content.string() + "': " + ec.message());
            const fs::path rel = it->path().lexically_relative(content);
            const std::string top = rel.begin()->string();
            // "Resources" is the built-in resources folder, read from the content folder itself.
            if (top == "Lua" || top == "Assets" || top == "Resources" || top == "Video" || top == kScenesFolder) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory(ec)) continue;
            if (rel == "settings.json") continue;  // read from the folder itself at start-up
            result.skipped.push_back(rel.generic_string());
        }
        std::sort(result.skipped.begin(), result.skipped.end());
    }

    std::vector<std::string> missing;
    for (auto& [bundle, source] : referrers) {
        auto bytes = ReadFile(source);
        nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_discarded()) continue;  // not JSON: nothing to follow
        std::vector<std::string> strings;
        CollectStrings(j, strings);
        for (auto& s : strings)
            if (auto it = bundleOfAsset.find(s); it != bundleOfAsset.end() && it->second != bundle)
                bundles[bundle].deps.insert(it->second);
        if (!o.checkContent) continue;
        std::vector<std::string> refs;
        CollectAssetRefs(j, refs);
        for (auto& r : refs)
            if (!bundleOfAsset.contains(r))
                missing.push_back(source + ": names the asset \"" + r + "\", which is not in Assets/");
    }
    if (!missing.empty()) throw ContentError(missing);

    // Version and manifest.
    addEntry("version.vantor3d", BundleFile::EntryKind::Asset, "version", "TextAsset",
             std::vector<uint8_t>(o.version.begin(), o.version.end()), "--version");
    engine::AssetBundleManifest manifest;
    for (auto& [name, b] : bundles) {
        if (name == "version.vantor3d") continue;
        manifest.Add(name, std::vector<std::string>(b.deps.begin(), b.deps.end()));
        result.dependencies[name] = {b.deps.begin(), b.deps.end()};
    }
    addEntry("StreamingAssets", BundleFile::EntryKind::Asset, "AssetBundleManifest", "AssetBundleManifest",
             manifest.ToBytes(), "manifest");

    StagedOutput staged(out);
    const fs::path& stage = staged.folder();
    size_t index = 0;
    for (auto& [name, b] : bundles) {
        fs::path target = (stage / name).lexically_normal();
        auto rel = target.lexically_relative(stage);
        if (rel.empty() || rel.native().starts_with("..") || rel.is_absolute())
            throw Error("bundle name '" + name + "' would leave the output folder");
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw Error("cannot create '" + target.parent_path().string() + "': " + ec.message());
        b.writer.Save(target.string());
        result.bundles[name] = b.names;
        if (o.progress) o.progress(++index, bundles.size(), name);
    }
    for (auto& [rel, bytes] : videos) {
        const fs::path target = stage / rel;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw Error("cannot create '" + target.parent_path().string() + "': " + ec.message());
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw Error("cannot write '" + target.string() + "'");
    }
    staged.Commit();
    return result;
}

}  // namespace vantor::assets
