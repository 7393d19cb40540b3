#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "framework/application/NullServices.h"

namespace vantor::engine {
class GameObject;
class Object;
}  // namespace vantor::engine

namespace vantor::director {

// One mesh of a snapshot of an object's current look: the mesh (baked for the snapshot and owned
// by `owned`, or the object's own when `mesh_ref`), the material it was drawn with and its
// local-to-world matrix at the time.
struct BakedMesh {
    engine::Ref<engine::Mesh> mesh;
    engine::Ref<engine::Material> material;
    engine::Matrix4x4 wmat;
    bool mesh_ref = false;
    std::shared_ptr<engine::Mesh> owned;
};

// What the timeline asks of the subsystems built after it. The client installs every one at
// start-up (services/GameServices); a subsystem not built yet is a named null service.

// The effect controller: detaches an effect from its bind node. `customData` is the player's
// CustomData (the effect's behaviour record when the controller plays it).
class IDetachService {
public:
    virtual ~IDetachService() = default;
    virtual void DetachBindNode(const engine::Variant& customData) = 0;
};

// The per-object setters of a world object's model, fetched by node: each answers an operation
// bound to that node, or none when the node is not a world object with a skin.
class IMaterialFetchers {
public:
    virtual ~IMaterialFetchers() = default;
    using Node = engine::GameObject*;
    virtual std::function<void(int, float)> SetFloatFunc(Node node) = 0;
    virtual std::function<void(int, engine::Color)> SetColorFunc(Node node) = 0;
    virtual std::function<void(int, engine::Vector4)> SetVec4Func(Node node) = 0;
    virtual std::function<void(int, engine::Object*)> SetTextureFunc(Node node) = 0;
    virtual std::function<void(const std::string&, bool)> SetMacroFunc(Node node) = 0;
    // Appends a snapshot of the object's current meshes (the ghost-shadow clip).
    virtual std::function<void(std::vector<BakedMesh>&)> SampleBakedMeshFunc(Node node) = 0;
    // The tint and additive colour of the object as a whole (the player colour clips).
    virtual std::function<void(engine::Color)> TintColorFunc(Node node) = 0;
    virtual std::function<void(engine::Color)> AddColorFunc(Node node) = 0;
};

// The installed services (not owned).
struct DirectorServices {
    IDetachService* detach = nullptr;
    IMaterialFetchers* materials = nullptr;

    // The name of the first service that is not installed, or empty.
    std::string_view Missing() const;
    // Throws CoreFoundation::MissingServiceError naming the first missing service.
    void Require() const;

    static const DirectorServices& Current() { return current_; }
    static void Install(const DirectorServices& services) { current_ = services; }
    static void Clear() { current_ = {}; }

private:
    static DirectorServices current_;
};

inline DirectorServices DirectorServices::current_;

class NullDetachService final : public IDetachService, public CoreFoundation::NullService {
public:
    NullDetachService() : NullService("effects (detach bind node)") {}
    void DetachBindNode(const engine::Variant&) override { Used("DetachBindNode"); }
};

class NullMaterialFetchers final : public IMaterialFetchers, public CoreFoundation::NullService {
public:
    NullMaterialFetchers() : NullService("skins (timeline material fetchers)") {}
    std::function<void(int, float)> SetFloatFunc(Node) override { return None<void(int, float)>("SetFloatFunc"); }
    std::function<void(int, engine::Color)> SetColorFunc(Node) override {
        return None<void(int, engine::Color)>("SetColorFunc");
    }
    std::function<void(int, engine::Vector4)> SetVec4Func(Node) override {
        return None<void(int, engine::Vector4)>("SetVec4Func");
    }
    std::function<void(int, engine::Object*)> SetTextureFunc(Node) override {
        return None<void(int, engine::Object*)>("SetTextureFunc");
    }
    std::function<void(const std::string&, bool)> SetMacroFunc(Node) override {
        return None<void(const std::string&, bool)>("SetMacroFunc");
    }
    std::function<void(std::vector<BakedMesh>&)> SampleBakedMeshFunc(Node) override {
        return None<void(std::vector<BakedMesh>&)>("SampleBakedMeshFunc");
    }
    std::function<void(engine::Color)> TintColorFunc(Node) override {
        return None<void(engine::Color)>("TintColorFunc");
    }
    std::function<void(engine::Color)> AddColorFunc(Node) override { return None<void(engine::Color)>("AddColorFunc"); }

private:
    template <class Sig>
    std::function<Sig> None(std::string_view call) {
        Used(call);
        return {};
    }
};

// One of each, as the client installs them until effects and skins are built.
struct NullDirectorServices {
    NullDetachService detach;
    NullMaterialFetchers materials;
    DirectorServices Services() { return {&detach, &materials}; }
};

}  // namespace vantor::director
