#include "engine/assets/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/RelativePath.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace vantor::engine {
namespace {

namespace fs = std::filesystem;

struct Loaded {
    std::unique_ptr<Object> owned;
    ObjectRef ref;
};

struct ResourcesState {
    std::string root;
    std::map<std::string, Loaded> loaded;  // by file path relative to the root

    // Frees every loaded asset (scene-owned templates through their scene) while the scenes and
    // the render lists they leave are still there.
    void Clear() {
        for (auto& [file, l] : loaded)
            if (!l.owned)
                if (Object* o = l.ref.get()) DestroyImmediate(o);
        loaded.clear();
    }
};

StateSlot<ResourcesState> resourcesState;

ResourcesState& ResourcesS() { return resourcesState.Get("Resources"); }

std::string LowerExtension(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Files of the folder whose name without its last extension is the request's last segment.
std::vector<std::string> Candidates(const std::string& rel) {
    std::vector<std::string> out;
    size_t cut = rel.rfind('/');
    std::string dir = cut == std::string::npos ? std::string() : rel.substr(0, cut);
    std::string stem = cut == std::string::npos ? rel : rel.substr(cut + 1);
    fs::path folder = fs::path(Resources::root()) / dir;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string file = it->path().filename().string();
        if (fs::path(file).stem().string() != stem || !fs::path(file).has_extension()) continue;
        // No links out of the folder.
        if (it->is_symlink(ec)) continue;
        out.push_back(dir.empty() ? file : dir + "/" + file);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Object* Read(const std::string& file) {
    ResourcesState& s = ResourcesS();
    auto it = s.loaded.find(file);
    if (it != s.loaded.end()) {
        if (Object* o = it->second.ref.get()) return o;
        s.loaded.erase(it);
    }
    std::string tag = Resources::TypeTagOf(file);
    const AssetDecoders::Entry* d = AssetDecoders::Find(tag);
    if (!d) d = AssetDecoders::Find("TextAsset");
    std::ifstream in(fs::path(Resources::root()) / file, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Loaded l;
    try {
        l.ref = AssetDecoders::Decode(*d, fs::path(file).stem().string(), std::move(bytes), l.owned);
    } catch (const std::exception& e) {
        Console::Error("Resources: cannot load '" + file + "': " + e.what());
        return nullptr;
    }
    Object* o = l.ref.get();
    if (o) s.loaded[file] = std::move(l);
    return o;
}

const TypeInfo* TypeOfTag(const std::string& tag) {
    const AssetDecoders::Entry* d = AssetDecoders::Find(tag);
    if (!d) d = AssetDecoders::Find("TextAsset");
    return d ? d->type : nullptr;
}

Routine CompleteRequest(std::shared_ptr<ResourceRequest> request, std::string path, const TypeInfo* type) {
    co_await Next();
    request->SetAsset(Resources::Load(path, type));
    request->SetProgress(1.0f);
    request->Complete();
}

Routine CompleteNextFrame(std::shared_ptr<AsyncOperation> op) {
    co_await Next();
    op->SetProgress(1.0f);
    op->Complete();
}

}  // namespace

VANTOR_STATE(kResourcesState, "Resources", resourcesState);

const std::string& Resources::root() {
    ResourcesState& s = ResourcesS();
    if (s.root.empty()) s.root = (fs::path(Application::dataPath()) / "Resources").string();
    return s.root;
}

void Resources::SetRoot(std::string folder) { ResourcesS().root = std::move(folder); }

std::string Resources::TypeTagOf(std::string_view fileName) {
    std::string ext = LowerExtension(fs::path(std::string(fileName)).extension().string());
    if (ext == ".prefab") return "GameObject";
    if (ext == ".shader") return "Shader";
    if (ext == ".shadervariants") return "ShaderVariantCollection";
    if (ext == ".mat") return "Material";
    if (ext == ".navmesh") return "NavMeshData";
    if (ext == ".anim") return "AnimationClip";
    if (ext == ".controller") return "AnimatorController";
    if (ext == ".wav") return "AudioClip";
    if (ext == ".mixer") return "AudioMixer";
    return "TextAsset";
}

Object* Resources::Load(std::string_view path, const TypeInfo* type) {
    std::optional<std::string> normal = NormalizeRelativePath(path);
    if (!normal) return nullptr;
    const std::string& rel = *normal;
    for (const std::string& file : Candidates(rel)) {
        // Skip files of another type before decoding them.
        const TypeInfo* made = TypeOfTag(TypeTagOf(file));
        if (type && made && !made->IsSubclassOf(*type)) continue;
        Object* o = Read(file);
        if (o && (!type || o->IsA(*type))) return o;
    }
    return nullptr;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(std::string_view path, const TypeInfo* type) {
    auto request = std::make_shared<ResourceRequest>();
    RoutineScheduler::Main().Start(CompleteRequest(request, std::string(path), type), nullptr);
    return request;
}

void Resources::UnloadAsset(Object* asset) {
    if (!asset) return;
    if (dynamic_cast<GameObject*>(asset)) {
        Console::Error("UnloadAsset may only be used on individual assets and can not be used on GameObject's");
        return;
    }
    ResourcesState& s = ResourcesS();
    for (auto it = s.loaded.begin(); it != s.loaded.end(); ++it)
        if (it->second.ref.get() == asset) {
            s.loaded.erase(it);
            return;
        }
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
    auto op = std::make_shared<AsyncOperation>();
    RoutineScheduler::Main().Start(CompleteNextFrame(op), nullptr);
    return op;
}

size_t Resources::loadedCount() { return ResourcesS().loaded.size(); }

}  // namespace vantor::engine
