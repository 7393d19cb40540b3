#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/runtime/AsyncOperation.h"

namespace vantor::engine {

struct TypeInfo;

// An asynchronous read from the resources folder; done on the next frame of the main routine
// scheduler. The asset is null when nothing matched.
class ResourceRequest : public AsyncOperation {
public:
    Object* asset() const { return asset_.get(); }
    void SetAsset(Object* o) { asset_ = ObjectRef(o); }  // producer side

private:
    ObjectRef asset_;
};

// The built-in resources folder: assets by path relative to the folder, without extension
// ("UI/Icons/gold" finds "UI/Icons/gold.png"), optionally of a type. The folder defaults to
// "<Application::dataPath()>/Resources". Each file decodes once (by its extension's type tag,
// through AssetDecoders) and stays loaded until UnloadAsset or the runtime ends. Names that would leave
// the folder find nothing. Main thread only.
class Resources {
public:
    static const std::string& root();
    static void SetRoot(std::string folder);

    static Object* Load(std::string_view path, const TypeInfo* type = nullptr);
    template <class T>
    static T* Load(std::string_view path) {
        return static_cast<T*>(Load(path, &T::StaticType()));
    }
    static std::shared_ptr<ResourceRequest> LoadAsync(std::string_view path, const TypeInfo* type = nullptr);
    // Frees one asset read from the folder; scene nodes are refused (destroy them instead).
    static void UnloadAsset(Object* asset);
    // Done on the next frame. Assets are owned by what loaded them and freed explicitly, so there
    // is no reference tracing to do here.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();

    // The type tag of a file in the folder, by extension ("x.prefab" -> "GameObject").
    static std::string TypeTagOf(std::string_view fileName);
    static size_t loadedCount();
};

}  // namespace vantor::engine
