/*
 * Turns the JSON text of a navigation mesh into a built NavMesh and makes it the active one while
 * a surface is enabled. The registered decoder hands the file's bytes to Parse, which checks
 * header, vertices, indices and settings before the build starts, so a failure is reported with
 * its file and line. A surface loads the asset by name when enabled and publishes its mesh through
 * NavMesh's active pointer. That pointer owns nothing, so surface and asset each clear it, but
 * only while it still points to their own mesh.
 */
#include "engine/navmesh/NavMeshSurface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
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

// A build setting from the file: a positive number a float holds (its range is checked with the
// others, once all are read).
float Setting(const Json& doc, const char* key, float fallback, const std::string& file) {
    auto it = doc.find(key);
    if (it == doc.end()) return fallback;
    // The upper bound comes before the narrowing: 1e39 is a valid double but lies outside a
    // float's range.
    if (!it->is_number() || !(it->get<double>() > 0) || it->get<double>() > FLT_MAX)
        JsonDocument::Fail(file, JsonDocument::LineOfKey(doc, key), std::string(key) + " must be a positive number");
    return it->get<float>();
}

}  // namespace

std::unique_ptr<NavMeshData> NavMeshData::Parse(std::string_view text, const std::string& fileName,
                                                const NavMeshBuildSettings& defaults) {
    Json doc = JsonDocument::Parse(text, fileName);
    int line = JsonDocument::LineOf(doc);
    if (!doc.is_object() || doc.value("format", Json()) != kFormat)
        JsonDocument::Fail(fileName, std::max(line, 1),
                           std::string("not a navigation mesh (format must be \"") + kFormat + "\")");
    if (auto ver = doc.find("version"); ver == doc.end() || !ver->is_number_integer() || *ver != kVersion)
        JsonDocument::Fail(fileName, JsonDocument::LineOfKey(doc, "version"),
                           "unsupported version (this build reads " + std::to_string(kVersion) + ")");
    // A missing key is inserted as null by operator[], and the array test below then refuses it.
    const Json& verts = doc["vertices"];
    const Json& tris = doc["triangles"];
    if (!verts.is_array() || !tris.is_array() || tris.empty() || tris.size() % 3 != 0)
        JsonDocument::Fail(fileName, line, "needs \"vertices\" ([x, y, z] each) and \"triangles\" (index triples)");
    std::vector<Vector3> v;
    v.reserve(verts.size());
    for (size_t k = 0; k < verts.size(); ++k) {
        const Json& p = verts[k];
        auto fail = [&](const std::string& why) {
            JsonDocument::Fail(fileName, JsonDocument::LineOfItem(doc, "vertices", k), why);
        };
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            fail("a vertex is [x, y, z]");
        float c[3];
        for (int a = 0; a < 3; ++a) {
            double d = p[a].get<double>();
            // Compared as a double, before narrowing: 100000.001 would round to 100000 as a float
            // and pass.
            if (!(std::fabs(d) <= NavMesh::kMaxCoordinate))
                fail("vertex " + std::to_string(k) + " is not within " + std::to_string(int(NavMesh::kMaxCoordinate)) +
                     " m of the origin");
            c[a] = float(d);
        }
        v.push_back({c[0], c[1], c[2]});
    }
    std::vector<int> idx;
    idx.reserve(tris.size());
    for (size_t k = 0; k < tris.size(); ++k) {
        const Json& i = tris[k];
        // Unsigned values are compared as uint64_t, since a huge one would turn negative as
        // int64_t. With 4 vertices, 0 to 3 pass, while 4, -1 and 2.0 fail.
        bool ok = i.is_number_unsigned()
                      ? i.get<uint64_t>() < v.size()
                      : i.is_number_integer() && i.get<int64_t>() >= 0 && i.get<int64_t>() < int64_t(v.size());
        if (!ok)
            JsonDocument::Fail(fileName, JsonDocument::LineOfItem(doc, "triangles", k),
                               "a triangle index is not a vertex (0 to " + std::to_string(v.size()) + " - 1)");
        idx.push_back(int(i.get<int64_t>()));
    }
    // minRegionArea is not read from the file either, so it stays the caller's.
    NavMeshBuildSettings s = defaults;
    s.agentRadius = Setting(doc, "agentRadius", s.agentRadius, fileName);
    s.agentHeight = Setting(doc, "agentHeight", s.agentHeight, fileName);
    s.agentClimb = Setting(doc, "agentClimb", s.agentClimb, fileName);
    s.maxSlope = Setting(doc, "maxSlope", s.maxSlope, fileName);
    s.cellSize = Setting(doc, "cellSize", s.cellSize, fileName);
    s.cellHeight = Setting(doc, "cellHeight", s.cellHeight, fileName);
    // The name Problem returns is looked up as a JSON key, so the error points at that setting's
    // line.
    if (auto [name, why] = s.Problem(); name) JsonDocument::Fail(fileName, JsonDocument::LineOfKey(doc, name), why);
    auto data = std::make_unique<NavMeshData>();
    try {
        // Build knows no file, so its errors are reported again with the document's own line.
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
    // An asset already held is not loaded again, so changing navMeshData then has no effect here.
    // A failed load leaves data_ empty, and the next enable tries again.
    if (!data_ && !navMeshData.empty()) {
        data_ = Resources::Load<NavMeshData>(navMeshData);
        if (!data_) Console::Error("NavMeshSurface: no navigation mesh '" + navMeshData + "'");
    }
    // With no asset, the active mesh stays as it was.
    if (NavMeshData* d = data_.get()) NavMesh::SetActive(d->mesh());
}

void NavMeshSurface::OnDisable() {
    // Only our own: a later surface may have taken over.
    NavMeshData* d = data_.get();
    // Resets to null, not to the mesh active before. If A and then B were enabled with different
    // meshes, disabling A changes nothing and disabling B leaves none.
    if (d && NavMesh::Active() == d->mesh()) NavMesh::SetActive(nullptr);
}

void NavMeshSurface::Bind(ClassBuilder<NavMeshSurface>& b) { b.Field("navMeshData", &NavMeshSurface::navMeshData); }
VANTOR_DEFINE_TYPE(NavMeshSurface, "NavMeshSurface")

void AddNavMeshTypes(TypeRegistration& r) { r.AddAll<NavMeshData, NavMeshSurface>(); }

void RegisterNavMeshDecoder() {
    AssetDecoders::Register("NavMeshData", NavMeshData::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        // The view reads the bytes in place; b outlives the Parse call.
        return std::unique_ptr<Object>(
            NavMeshData::Parse(std::string_view((const char*)b.data(), b.size()), n + ".navmesh"));
    });
}

}  // namespace vantor::engine
