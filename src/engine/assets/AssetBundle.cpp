/*
 * Keeps the list of open asset bundles and turns their entries into live objects on demand. A load
 * looks the entry up by name, decodes it through the decoder registered for its type tag and
 * caches a handle under the entry's index, so a repeated load gives back the same object while it
 * lives. Ownership splits at decoding: ordinary assets belong to the bundle, scene-owned ones to
 * the scene layer. Unloading either destroys what was loaded or leaves it alive, with ordinary
 * assets passed to a store that outlasts the bundle. Failures to open or decode are written to the
 * console and come back as null rather than as exceptions.
 */
#include "engine/assets/AssetBundle.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/SceneFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace vantor::engine {
namespace {

// Clear ends because each Unload takes its own bundle out of `open`; bundles go newest first,
// since new ones are pushed at the back.
struct BundleState {
    std::vector<std::unique_ptr<AssetBundle>> open;
    std::vector<std::unique_ptr<Object>> adopted;  // assets kept after their bundle's Unload(false)

    // Unloads every bundle with its assets (scene-owned templates through their scene) while the
    // scenes and the render lists are still there.
    void Clear() {
        while (!open.empty()) open.back()->Unload(true);
        adopted.clear();
    }
};

StateSlot<BundleState> bundleState;

std::vector<std::unique_ptr<AssetBundle>>& openBundles() { return bundleState.Get("AssetBundles").open; }

std::vector<std::unique_ptr<Object>>& adopted() { return bundleState.Get("AssetBundles").adopted; }

// Stays static: filled while the types register (once per process), like the type registry.
std::map<std::string, AssetDecoders::Entry, std::less<>>& decoders() {
    // Built on the first call, so the built-in tags are present before any Register or Find sees
    // the map. The transparent std::less<> lets Find search with a string_view without building a
    // string.
    static std::map<std::string, AssetDecoders::Entry, std::less<>> d = [] {
        std::map<std::string, AssetDecoders::Entry, std::less<>> m;
        m["TextAsset"] = {[](const std::string& n, std::vector<uint8_t> b) -> std::unique_ptr<Object> {
                              return std::make_unique<TextAsset>(n, std::move(b));
                          },
                          &TextAsset::StaticType()};
        m["AssetBundleManifest"] = {[](const std::string& n, std::vector<uint8_t> b) -> std::unique_ptr<Object> {
                                        auto mf = AssetBundleManifest::FromBytes(b);
                                        mf->set_name(n);
                                        return mf;
                                    },
                                    &AssetBundleManifest::StaticType()};
        m["GameObject"] = {[](const std::string& n, std::vector<uint8_t> b) -> std::unique_ptr<Object> {
                               SceneContent c = SceneFile::Parse(std::string_view((const char*)b.data(), b.size()), n);
                               if (c.roots.size() != 1)
                                   throw FormatError(n + ": a prefab holds exactly one root object");
                               GameObject* g = c.roots[0];
                               // The root is handed on to the caller, so the parsed content must
                               // stop listing it before it goes out of scope.
                               c.roots.clear();
                               return std::unique_ptr<Object>(g);
                           },
                           &GameObject::StaticType(), true};
        return m;
    }();
    return d;
}

// Folds only A to Z, independent of locale: 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'. Bytes
// outside that range, such as those of accented UTF-8 letters, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Gives different spellings of one path, such as "a/../b" and "b", the same form for comparison.
// The file need not exist, and if resolving fails the path is used as it was given.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

}  // namespace

VANTOR_STATE(kAssetBundleState, "AssetBundles", bundleState);

// Registering a tag again replaces its entry, the built-in ones included.
void AssetDecoders::Register(std::string typeTag, const TypeInfo& type, Decoder d, bool sceneOwned) {
    decoders()[std::move(typeTag)] = {std::move(d), &type, sceneOwned};
}

// `owned` is filled only for assets the caller must free. For a scene-owned asset it is left
// untouched, and that empty slot is how UnloadAsset later tells the two kinds apart. A decoder
// that returns null gives an empty reference.
ObjectRef AssetDecoders::Decode(const Entry& d, const std::string& name, std::vector<uint8_t> bytes,
                                std::unique_ptr<Object>& owned) {
    std::unique_ptr<Object> o = d.decode(name, std::move(bytes));
    if (!o) return {};
    if (o->name().empty()) o->set_name(name);
    ObjectRef ref(o.get());
    if (d.sceneOwned) (void)o.release();  // the scene layer frees it (DestroyImmediate)
    else owned = std::move(o);
    return ref;
}

// The pointer stays valid when more types are registered, because std::map does not move its
// nodes.
const AssetDecoders::Entry* AssetDecoders::Find(std::string_view typeTag) {
    auto& m = decoders();
    auto it = m.find(typeTag);
    return it == m.end() ? nullptr : &it->second;
}

VANTOR_DEFINE_TYPE(TextAsset, "TextAsset")
void TextAsset::Bind(ClassBuilder<TextAsset>& b) {
    b.Property("text", &TextAsset::text);
    // Copies the bytes one to one into the string, zeros included, with no text conversion.
    b.Property("bytes", [](TextAsset& t) { return std::string(t.bytes().begin(), t.bytes().end()); });
}

VANTOR_DEFINE_TYPE(AssetBundle, "AssetBundle")
void AssetBundle::Bind(ClassBuilder<AssetBundle>& b) {
    b.Method("Contains", [](AssetBundle& a, const std::string& n) { return a.Contains(n); })
        .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
        .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths)
        .Method("Unload", &AssetBundle::Unload)
        .Property("isStreamedSceneAssetBundle", &AssetBundle::isStreamedSceneAssetBundle)
        .StaticMethod("LoadFromFile", [](const std::string& p) { return AssetBundle::LoadFromFile(p); })
        .StaticMethod("UnloadAllAssetBundles", &AssetBundle::UnloadAllAssetBundles);
}

AssetBundle::~AssetBundle() = default;

// `loaded_` and `refs_` get one slot per file entry and share its index, which Decode relies on.
// The sizes are read before `f` is moved into the bundle.
AssetBundle* AssetBundle::Adopt(std::unique_ptr<BundleFile> f) {
    auto b = std::make_unique<AssetBundle>();
    b->set_name(std::filesystem::path(f->path()).filename().string());
    b->loaded_.resize(f->entries().size());
    b->refs_.resize(f->entries().size());
    b->file_ = std::move(f);
    AssetBundle* raw = b.get();
    openBundles().push_back(std::move(b));
    return raw;
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
    std::string canon = Canonical(path);
    // Compares resolved paths, so a bundle that is already open is refused even when it is named
    // by another route.
    for (auto& b : openBundles())
        if (Canonical(b->path()) == canon) {
            Console::Error("The AssetBundle '" + path +
                           "' can't be loaded because another AssetBundle with the same files is already loaded.");
            return nullptr;
        }
    try {
        return Adopt(BundleFile::Open(path));
    } catch (const std::exception& e) {
        Console::Error(std::string("Unable to open archive file: ") + e.what());
        return nullptr;
    }
}

AssetBundle* AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, const std::string& label) {
    try {
        return Adopt(BundleFile::FromBytes(std::move(bytes), label));
    } catch (const std::exception& e) {
        Console::Error(std::string("Unable to open archive: ") + e.what());
        return nullptr;
    }
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> out;
    for (auto& b : openBundles()) out.push_back(b.get());
    return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // Works from a copy of the list, because each Unload erases its bundle from the open one.
    auto all = GetAllLoadedAssetBundles();
    for (AssetBundle* b : all) b->Unload(unloadAllObjects);
}

// An exact match wins; only then are the asset entries scanned without regard to case, where the
// first in file order is taken.
const BundleFile::Entry* AssetBundle::FindEntry(std::string_view name) const {
    if (auto* e = file_->Find(name)) return e;
    for (auto& e : file_->entries())
        if (e.kind == BundleFile::EntryKind::Asset && EqualsIgnoreCase(e.name, name)) return &e;
    return nullptr;
}

// The handle, not `loaded_`, decides whether the asset is still there: once the object is
// destroyed it reads null and the entry is decoded afresh. A failure caches nothing, so the next
// call tries again.
Object* AssetBundle::Decode(size_t index) {
    if (Object* o = refs_[index].get()) return o;
    const BundleFile::Entry& e = file_->entries()[index];
    const AssetDecoders::Entry* d = AssetDecoders::Find(e.type);
    if (!d) {
        Console::Error("AssetBundle '" + name() + "': no decoder for type '" + e.type + "' of '" + e.name + "'");
        return nullptr;
    }
    try {
        refs_[index] = AssetDecoders::Decode(*d, e.name, file_->Read(e), loaded_[index]);
    } catch (const std::exception& ex) {
        Console::Error("AssetBundle '" + name() + "': cannot load '" + e.name + "': " + ex.what());
        return nullptr;
    }
    return refs_[index].get();
}

Object* AssetBundle::LoadAsset(std::string_view n, const TypeInfo* type) {
    const BundleFile::Entry* e = FindEntry(n);
    if (!e) return nullptr;
    // The entry points into the file's entry array, so subtracting the array's start gives the
    // slot index: the fourth entry yields 3.
    Object* o = Decode(size_t(e - file_->entries().data()));
    // On a type mismatch the object stays decoded and held by the bundle; only the result is null.
    if (o && type && !o->IsA(*type)) return nullptr;
    return o;
}

std::vector<Object*> AssetBundle::LoadAllAssets(const TypeInfo* type) {
    std::vector<Object*> out;
    for (size_t i = 0; i < file_->entries().size(); ++i) {
        if (file_->entries()[i].kind != BundleFile::EntryKind::Asset) continue;
        // Filters by the type the decoder declares, so entries of other types are never decoded.
        // Entries without a decoder are passed over silently here, while without a filter Decode
        // reports them.
        if (type) {
            const AssetDecoders::Entry* d = AssetDecoders::Find(file_->entries()[i].type);
            if (!d || !d->type || !d->type->IsSubclassOf(*type)) continue;
        }
        if (Object* o = Decode(i)) out.push_back(o);
    }
    return out;
}

void AssetBundle::UnloadAsset(Object* asset) {
    if (!asset) return;
    for (size_t i = 0; i < refs_.size(); ++i) {
        if (refs_[i].get() != asset) continue;
        // The slot is emptied before the object is destroyed, and a later load decodes the entry
        // again. An asset that is in none of this bundle's slots is left alone.
        refs_[i] = nullptr;
        if (loaded_[i]) loaded_[i].reset();
        else DestroyImmediate(asset);
        return;
    }
}

bool AssetBundle::Contains(std::string_view n) const { return FindEntry(n) != nullptr; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (auto& e : file_->entries())
        if (e.kind == BundleFile::EntryKind::Asset) out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (auto& e : file_->entries())
        if (e.kind == BundleFile::EntryKind::Scene) out.push_back(e.name);
    return out;
}

bool AssetBundle::isStreamedSceneAssetBundle() const {
    for (auto& e : file_->entries())
        if (e.kind == BundleFile::EntryKind::Scene) return true;
    return false;
}

// Same lookup as FindEntry, but over scene entries. The result points into the bundle's file, so
// it must not be used after the bundle is unloaded.
const BundleFile::Entry* AssetBundle::FindScene(std::string_view n) const {
    if (auto* e = file_->Find(n, BundleFile::EntryKind::Scene)) return e;
    for (auto& e : file_->entries())
        if (e.kind == BundleFile::EntryKind::Scene && EqualsIgnoreCase(e.name, n)) return &e;
    return nullptr;
}

// Destroys the bundle itself as its last act, so the caller's pointer is dead afterwards,
// whichever way the flag is set.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    for (auto& o : loaded_)
        if (o && !unloadAllLoadedObjects) AssetStore::Adopt(std::move(o));
    // Must come before the loop over `refs_`. With a text asset in slot 0 and a prefab in slot 1,
    // this frees the text asset and its handle reads null, so the loop passes only the prefab to
    // DestroyImmediate. In the other order, objects still owned by `loaded_` would be destroyed
    // there as well.
    loaded_.clear();
    // Scene-owned templates live on after Unload(false), like adopted assets.
    if (unloadAllLoadedObjects)
        for (auto& r : refs_)
            if (Object* o = r.get()) DestroyImmediate(o);
    refs_.clear();
    auto& all = openBundles();
    auto it = std::find_if(all.begin(), all.end(), [this](auto& p) { return p.get() == this; });
    if (it != all.end()) {
        // Ownership moves to a local first, so the bundle outlives the erase and is destroyed only
        // after the list is consistent again. No member may be touched beyond this block.
        std::unique_ptr<AssetBundle> self = std::move(*it);
        all.erase(it);
        // `self` goes out of scope here: this object is destroyed and its handles read null.
    }
}

namespace {

// The parameters are held by value because the coroutine outlives the call that started it: `name`
// is a copy of the caller's view, and the Ref reads null if the bundle is unloaded during the
// wait. The request is then still completed, just with no asset set.
Routine CompleteBundleRequest(std::shared_ptr<AssetBundleRequest> request, Ref<AssetBundle> bundle, std::string name,
                              const TypeInfo* type) {
    co_await Next();
    if (AssetBundle* b = bundle.get()) request->SetAsset(b->LoadAsset(name, type));
    // Asset and progress are set before Complete, so whoever sees the request completed finds both
    // in place.
    request->SetProgress(1.0f);
    request->Complete();
}

}  // namespace

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view n, const TypeInfo* type) {
    auto request = std::make_shared<AssetBundleRequest>();
    RoutineScheduler::Main().Start(CompleteBundleRequest(request, Ref<AssetBundle>(this), std::string(n), type),
                                   nullptr);
    return request;
}

void AssetStore::Adopt(std::unique_ptr<Object> asset) { adopted().push_back(std::move(asset)); }
size_t AssetStore::count() { return adopted().size(); }
void AssetStore::Clear() { adopted().clear(); }

}  // namespace vantor::engine
