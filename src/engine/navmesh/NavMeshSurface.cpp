#include "engine/navmesh/NavMeshSurface.h"

#include <vector>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/JsonDocument.h"
#include "engine/assets/Resources.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"

namespace vantor::engine {

namespace {

using Json = JsonDocument::Json;

float Setting(const Json& doc, const char* key, float fallback, const std::string& file) {
    auto it = doc.find(key);
    if (it == doc.end()) return fallback;
    if (!it->is_number() || it->get<double>() <= 0)
        JsonDocument::Fail(file, JsonDocument::LineOfKey(doc, key), std::string(key) + " must be a positive number");
    return it->get<float>();
}

}  // namespace

std::unique_ptr<NavMeshData> NavMeshData::Parse(std::string_view text, const std::string& fileName) {
    Json doc = JsonDocument::Parse(text, fileName);
    int line = JsonDocument::LineOf(doc);
    if (!doc.is_object() || doc.value("format", "") != kFormat)
        JsonDocument::Fail(fileName, line, std::string("not a navigation mesh (format must be \"") + kFormat + "\")");
    if (doc.value("version", 0) != kVersion)
        JsonDocument::Fail(fileName, line, "unsupported version (this build reads " + std::to_string(kVersion) + ")");
    const Json& verts = doc["vertices"];
    const Json& tris = doc["triangles"];
    if (!verts.is_array() || !tris.is_array() || tris.empty() || tris.size() % 3 != 0)
        JsonDocument::Fail(fileName, line, "needs \"vertices\" ([x, y, z] each) and \"triangles\" (index triples)");
    std::vector<Vector3> v;
    v.reserve(verts.size());
    for (const Json& p : verts) {
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            JsonDocument::Fail(fileName, JsonDocument::LineOfKey(doc, "vertices"), "a vertex is [x, y, z]");
        v.push_back({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    }
    std::vector<int> idx;
    idx.reserve(tris.size());
    for (const Json& i : tris) {
        if (!i.is_number_integer() || i.get<long long>() < 0 || i.get<long long>() >= (long long)v.size())
            JsonDocument::Fail(fileName, JsonDocument::LineOfKey(doc, "triangles"),
                               "a triangle index is not a vertex (0 to " + std::to_string(v.size()) + " - 1)");
        idx.push_back(i.get<int>());
    }
    NavMeshBuildSettings s;
    s.agentRadius = Setting(doc, "agentRadius", s.agentRadius, fileName);
    s.agentHeight = Setting(doc, "agentHeight", s.agentHeight, fileName);
    s.agentClimb = Setting(doc, "agentClimb", s.agentClimb, fileName);
    s.maxSlope = Setting(doc, "maxSlope", s.maxSlope, fileName);
    s.cellSize = Setting(doc, "cellSize", s.cellSize, fileName);
    s.cellHeight = Setting(doc, "cellHeight", s.cellHeight, fileName);
    auto data = std::make_unique<NavMeshData>();
    try {
        data->mesh_ = NavMesh::Build(v, idx, s);
    } catch (const Error& e) {
        JsonDocument::Fail(fileName, line, e.what());
    }
    return data;
}

NavMeshData::~NavMeshData() {
    if (mesh_ && NavMesh::Active() == mesh_.get()) NavMesh::SetActive(nullptr);
}

void NavMeshData::Bind(ClassBuilder<NavMeshData>&) {}
VANTOR_DEFINE_TYPE(NavMeshData, "NavMeshData")

void NavMeshSurface::OnEnable() {
    if (!data_ && !navMeshData.empty()) {
        data_ = Resources::Load<NavMeshData>(navMeshData);
        if (!data_) Console::Error("NavMeshSurface: no navigation mesh '" + navMeshData + "'");
    }
    if (NavMeshData* d = data_.get()) NavMesh::SetActive(d->mesh());
}

void NavMeshSurface::OnDisable() {
    // Only our own: a later surface may have taken over.
    NavMeshData* d = data_.get();
    if (d && NavMesh::Active() == d->mesh()) NavMesh::SetActive(nullptr);
}

void NavMeshSurface::Bind(ClassBuilder<NavMeshSurface>& b) { b.Field("navMeshData", &NavMeshSurface::navMeshData); }
VANTOR_DEFINE_TYPE(NavMeshSurface, "NavMeshSurface")

void AddNavMeshTypes(TypeRegistration& r) { r.AddAll<NavMeshData, NavMeshSurface>(); }

void RegisterNavMeshDecoder() {
    AssetDecoders::Register("NavMeshData", NavMeshData::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        return std::unique_ptr<Object>(
            NavMeshData::Parse(std::string_view((const char*)b.data(), b.size()), n + ".navmesh"));
    });
}

}  // namespace vantor::engine
