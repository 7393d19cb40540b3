#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/runtime/AsyncOperation.h"
#include "framework/handles/YieldHandle.h"

namespace vantor::engine {
struct TypeInfo;
}

namespace vantor::assets {

// The handle of one asset request. The asset is held weakly: a handle never keeps it alive.
class AssetHandle : public CoreFoundation::YieldHandle {
public:
    using Ptr = std::shared_ptr<AssetHandle>;
    explicit AssetHandle(std::string name, const engine::TypeInfo* type = nullptr)
        : name(std::move(name)), type(type) {}

    virtual const std::string& Name() const { return name; }
    virtual const engine::TypeInfo* Type() const { return type; }
    virtual engine::Object* Asset() const { return asset.get(); }

protected:
    // The first argument, when there is one, is the asset (none when it is not an engine object).
    void OnCompleted(const Args& args) override {
        if (!args.empty()) asset = args[0].AsObjectRef();
    }

    std::string name;
    engine::ObjectRef asset;
    const engine::TypeInfo* type = nullptr;
};

// The handle of one scene load or unload.
class AssetSceneHandle : public CoreFoundation::YieldHandle {
public:
    using Ptr = std::shared_ptr<AssetSceneHandle>;
    explicit AssetSceneHandle(std::string name) : name(std::move(name)) {}
    virtual const std::string& Name() const { return name; }

protected:
    std::string name;
};

}  // namespace vantor::assets
