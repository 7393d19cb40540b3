#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class TypeRegistration;

// A navigation mesh asset: the walkable triangles of a ".navmesh" content file (docs/navmesh.md),
// built with Recast once, when the file is read.
class NavMeshData : public Object {
    VANTOR_OBJECT(NavMeshData, Object)
public:
    static constexpr const char* kFormat = "vantor-navmesh";
    static constexpr int kVersion = 1;

    // FormatError "<file>:<line>: <reason>" for a bad file, one outside the ranges and limits of
    // docs/navmesh.md, or one with nothing walkable. The file's build settings replace those of
    // `defaults`; the limits (maxCells, maxCoveredCells) are always the caller's.
    static std::unique_ptr<NavMeshData> Parse(std::string_view text, const std::string& fileName,
                                              const NavMeshBuildSettings& defaults = {});

    NavMeshData() = default;
    ~NavMeshData() override;  // no longer the active mesh once freed
    NavMesh* mesh() const { return mesh_.get(); }

private:
    std::unique_ptr<NavMesh> mesh_;
};

// The scene's navigation mesh: while enabled, the mesh of the resources asset `navMeshData`
// ("Nav/Town" finds "Resources/Nav/Town.navmesh") is the active one (NavMesh::Active).
class NavMeshSurface : public Behaviour {
    VANTOR_OBJECT(NavMeshSurface, Behaviour)
public:
    std::string navMeshData;

    NavMeshData* data() const { return data_.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<NavMeshData> data_;  // owned by the resources folder, which may unload it
};

// NavMeshData, NavMeshSurface and the ".navmesh" decoder; part of RegisterEngineTypes.
void AddNavMeshTypes(TypeRegistration& r);
void RegisterNavMeshDecoder();

}  // namespace vantor::engine
