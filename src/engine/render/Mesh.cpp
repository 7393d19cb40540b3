/*
 * Holds vertex data, checks it as it is set, and builds two shared meshes, a cube and a quad.
 * Positions come first: uvs, indices and bone weights are checked against the vertex count of the
 * moment, and a later SetVertices leaves them untouched, so they must be set again when the count
 * changes. UploadMeshData(true) ends editing: the data are emptied, and the vertex data setters
 * and GetUVs throw from then on.
 */
#include "engine/render/Mesh.h"

#include "engine/render/RenderDevice.h"

#include <memory>

#include "engine/core/Error.h"
#include "engine/render/RenderDevice.h"

namespace vantor::engine {

// Counted in the current runtime's device counters; none without a runtime.
Mesh::Mesh() {
    if (RenderDevice::Counters* c = RenderDevice::TryCounters()) ++c->meshesMade;
}
Mesh::~Mesh() {
    if (RenderDevice::Counters* c = RenderDevice::TryCounters()) ++c->meshesDestroyed;
}

void Mesh::CheckReadable() const {
    if (!readable_) throw InvalidOperationError("mesh '" + name() + "' is not readable");
}

void Mesh::SetVertices(std::span<const Vector3> v) {
    CheckReadable();
    vertices_.assign(v.begin(), v.end());
    // Without a first vertex there is nothing to start the minimum and maximum from.
    if (vertices_.empty()) {
        bounds_ = Bounds();
        return;
    }
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (auto& p : vertices_) lo = Vector3::Min(lo, p), hi = Vector3::Max(hi, p);
    // This replaces any bounds given earlier through set_bounds.
    bounds_.SetMinMax(lo, hi);
}

void Mesh::SetUVs(int channel, int components, std::span<const float> uvs) {
    CheckReadable();
    if (channel < 0 || channel > 2) throw ArgumentError("uv channel must be 0..2");
    if (components < 2 || components > 4) throw ArgumentError("uv components must be 2..4");
    // Four vertices with 2 components need exactly 8 floats.
    if (uvs.size() != vertices_.size() * size_t(components))
        throw ArgumentError("SetUVs: " + std::to_string(uvs.size()) + " floats for " +
                            std::to_string(vertices_.size()) + " vertices of " + std::to_string(components) +
                            " components");
    uv_[channel].assign(uvs.begin(), uvs.end());
    uvComponents_[channel] = components;
}
std::span<const float> Mesh::GetUVs(int channel) const {
    CheckReadable();
    if (channel < 0 || channel > 2) throw ArgumentError("uv channel must be 0..2");
    return uv_[channel];
}
// A bad channel gives 0 here instead of throwing, the same as a channel never set.
int Mesh::uvComponents(int channel) const { return channel >= 0 && channel < 3 ? uvComponents_[channel] : 0; }

void Mesh::SetTriangles(std::span<const uint32_t> idx) {
    CheckReadable();
    if (idx.size() % 3) throw ArgumentError("triangle index count must be a multiple of 3");
    // All indices are checked before the assignment, so a refused call keeps the old triangles. An
    // empty list passes and clears them.
    for (uint32_t i : idx)
        if (i >= vertices_.size()) throw ArgumentError("triangle index " + std::to_string(i) + " past the vertices");
    indices_.assign(idx.begin(), idx.end());
}

void Mesh::SetBoneWeights(std::span<const BoneWeight> w) {
    CheckReadable();
    if (w.size() != vertices_.size()) throw ArgumentError("one bone weight per vertex");
    boneWeights_.assign(w.begin(), w.end());
}

void Mesh::UploadMeshData(bool markNoLongerReadable) {
    ++uploads_;
    if (markNoLongerReadable) {
        // Bounds, uv component counts and the upload count survive, but vertexCount() is 0
        // afterwards.
        readable_ = false;
        vertices_ = {};
        indices_ = {};
        boneWeights_ = {};
        for (auto& u : uv_) u = {};
    }
}

// The built-in meshes stay static: built once on first use and never changed (no runtime state).
Mesh* Mesh::Cube() {
    // The static pointer owns the mesh, so callers must not delete it, and all of them share the
    // same one.
    static std::unique_ptr<Mesh> m = [] {
        auto c = std::make_unique<Mesh>();
        c->set_name("Cube");
        std::vector<Vector3> v;
        std::vector<uint32_t> t;
        const Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const Vector3& f : n) {
            // The helper axis must not be parallel to the normal, or the cross product would be
            // zero. For (1, 0, 0), a is (0, 1, 0) and b is (0, 0, 1).
            Vector3 a = std::abs(f.y) > 0 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
            Vector3 b = Vector3::Cross(f, a);
            uint32_t base = uint32_t(v.size());
            for (int i = 0; i < 4; ++i) {
                // Bit 0 of i picks the side along a, bit 1 the side along b. Each face gets its
                // own four corners, hence 6 * 4 = 24 vertices.
                float s = (i & 1) ? 0.5f : -0.5f, r = (i & 2) ? 0.5f : -0.5f;
                v.push_back(f * 0.5f + a * s + b * r);
            }
            // Two triangles sharing the edge 1-2, both facing along f since a x b = f. The second
            // face has base 4 and adds 4, 5, 6, 6, 5, 7.
            for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) t.push_back(base + k);
        }
        c->SetVertices(v);
        c->SetTriangles(t);
        return c;
    }();
    return m.get();
}

Mesh* Mesh::Quad() {
    static std::unique_ptr<Mesh> m = [] {
        auto q = std::make_unique<Mesh>();
        q->set_name("Quad");
        std::vector<Vector3> v{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
        // For the first triangle, (v2 - v0) x (v1 - v0) = (0, 0, -1), which is the -Z facing; the
        // second agrees.
        std::vector<uint32_t> t{0, 2, 1, 2, 3, 1};
        q->SetVertices(v);
        q->SetTriangles(t);
        std::vector<float> uv{0, 0, 1, 0, 0, 1, 1, 1};
        q->SetUVs(0, 2, uv);
        return q;
    }();
    return m.get();
}

VANTOR_DEFINE_TYPE(Mesh, "Mesh")
void Mesh::Bind(ClassBuilder<Mesh>& b) {
    b.Property("vertexCount", &Mesh::vertexCount)
        .Property("isReadable", &Mesh::isReadable)
        .Method("UploadMeshData", &Mesh::UploadMeshData);
}

}  // namespace vantor::engine
