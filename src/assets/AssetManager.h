#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "assets/AssetLoader.h"
#include "framework/values/Delegate.h"
#include "framework/helpers/IOHelper.h"

namespace vantor::assets {

// The one door through which the system loads and releases assets and scenes: forwards to the
// installed loader, answering defaults while none is installed. Main thread only.
class AssetManager {
public:
    static constexpr int32_t InvaildId = -1;
    // The key of an asset everywhere in the asset layer: the path hash (ASCII case and the kind of
    // separator do not matter). Every cache, queue, batch and bundle record hashes through here.
    static int32_t AssetId(std::string_view name) { return CoreFoundation::IOHelper::PathHashCode(name); }

    // The most loads in flight; 0 until the platform settings first write it.
    static int32_t LoadConcurrency();
    static void SetLoadConcurrency(int32_t cap);
    static CoreFoundation::Event<>& Updating();

    static void SetLoader(AssetLoader::Ptr assetLoader);
    static AssetLoader* loader();

    static bool IsExist(const std::string& name, const engine::TypeInfo* type = nullptr);
    template <class T>
    static bool IsExist(const std::string& name) {
        return IsExist(name, &T::StaticType());
    }
    static engine::Object* Load(const std::string& name, const engine::TypeInfo* type = nullptr);
    // Null when the asset is not a T (it stays loaded and cached).
    template <class T>
    static T* Load(const std::string& name) {
        engine::Object* o = Load(name, &T::StaticType());
        return o && o->IsA(T::StaticType()) ? static_cast<T*>(o) : nullptr;
    }
    // The text of the text asset at name; "" when there is none or it is not a text asset.
    static std::string LoadText(const std::string& name);
    static AssetHandle::Ptr LoadAsync(const std::string& name, const engine::TypeInfo* type = nullptr);
    template <class T>
    static AssetHandle::Ptr LoadAsync(const std::string& name) {
        return LoadAsync(name, &T::StaticType());
    }
    static bool Unload(const std::string& name);
    static CoreFoundation::YieldHandle::Ptr RefreshAsync(bool deepMode);
    static bool LoadScene(const std::string& name);
    static bool UnloadScene(const std::string& name);
    static CoreFoundation::YieldHandle::Ptr LoadSceneAsync(const std::string& name);
    static CoreFoundation::YieldHandle::Ptr UnloadSceneAsync(const std::string& name);
    // The loader's start-up routines, looked up at the first step; they end at once without one.
    static engine::Routine Prepare();
    static engine::Routine Initialize();
    static void Update();
    static void Shutdown();
};

}  // namespace vantor::assets
