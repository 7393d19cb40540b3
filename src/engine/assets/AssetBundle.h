#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/BundleFile.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/runtime/AsyncOperation.h"

namespace vantor::engine {

struct TypeInfo;
class AssetBundle;

// An asset load from a bundle; done on the next frame of the main routine scheduler. The asset is
// null when the bundle holds no such asset (or was closed meanwhile).
class AssetBundleRequest : public AsyncOperation {
public:
    Object* asset() const { return asset_.get(); }
    void SetAsset(Object* o) { asset_ = ObjectRef(o); }  // producer side

private:
    ObjectRef asset_;
};

// An open bundle file. Assets decode on first load and stay owned by the bundle until it closes.
// Closing: Unload(false) keeps what was loaded alive (adopted by the asset store), Unload(true)
// destroys it too, UnloadAllAssetBundles(x) closes every open bundle the same way.
class AssetBundle : public Object {
    VANTOR_OBJECT(AssetBundle, Object)
public:
    AssetBundle() = default;
    ~AssetBundle() override;

    // Null (and an error on the console) when the file is missing, malformed or already open.
    static AssetBundle* LoadFromFile(const std::string& path);
    static AssetBundle* LoadFromMemory(std::vector<uint8_t> bytes, const std::string& label);
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);

    // By entry name (exact, then ignoring ASCII case); type null or the class the asset must be.
    Object* LoadAsset(std::string_view name, const TypeInfo* type = nullptr);
    template <class T>
    T* LoadAsset(std::string_view name) {
        return static_cast<T*>(LoadAsset(name, &T::StaticType()));
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const TypeInfo* type = nullptr);
    // Every asset of that type, in stored order.
    std::vector<Object*> LoadAllAssets(const TypeInfo* type = nullptr);
    // Frees one asset decoded from this bundle (a later load decodes it again); scene nodes are
    // destroyed. Objects that did not come from this bundle are left alone.
    void UnloadAsset(Object* asset);
    bool Contains(std::string_view name) const;
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;
    bool isStreamedSceneAssetBundle() const;
    // Raw bytes of a scene entry, for the scene loader; empty optional when absent.
    const BundleFile::Entry* FindScene(std::string_view name) const;
    std::vector<uint8_t> ReadEntry(const BundleFile::Entry& e) const { return file_->Read(e); }

    void Unload(bool unloadAllLoadedObjects);
    const std::string& path() const { return file_->path(); }
    const BundleFile& file() const { return *file_; }

private:
    static AssetBundle* Adopt(std::unique_ptr<BundleFile> f);
    const BundleFile::Entry* FindEntry(std::string_view name) const;
    Object* Decode(size_t index);

    std::unique_ptr<BundleFile> file_;
    std::vector<std::unique_ptr<Object>> loaded_;  // by entry index; null until loaded (or scene-owned)
    std::vector<ObjectRef> refs_;  // by entry index: every decoded asset
};

// Keeps assets alive after their bundle closed with Unload(false): handles stay valid for the
// process (users cannot be tracked through weak handles). Clear() is for tests and shutdown.
class AssetStore {
public:
    static void Adopt(std::unique_ptr<Object> asset);
    static size_t count();
    static void Clear();
};

}  // namespace vantor::engine
