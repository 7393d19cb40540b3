#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

struct BoneWeight {
    int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
};

// Vertex data: positions, up to three uv channels of 2 to 4 components, 32-bit indices, bone
// weights and the bounds of the positions. A mesh stays readable until UploadMeshData(true).
class Mesh final : public Object {
    VANTOR_OBJECT(Mesh, Object)
public:
    // Made and destroyed meshes are counted (RenderDevice::counters()).
    Mesh();
    ~Mesh() override;

    std::span<const Vector3> vertices() const { return vertices_; }
    void SetVertices(std::span<const Vector3> v);  // recomputes the bounds
    int vertexCount() const { return int(vertices_.size()); }
    // Channel 0..2; `components` 2..4; `uvs` holds vertexCount * components floats.
    void SetUVs(int channel, int components, std::span<const float> uvs);
    std::span<const float> GetUVs(int channel) const;
    int uvComponents(int channel) const;
    // Every index must name a vertex (ArgumentError otherwise); a multiple of 3.
    void SetTriangles(std::span<const uint32_t> indices);
    std::span<const uint32_t> triangles() const { return indices_; }
    void SetBoneWeights(std::span<const BoneWeight> w);  // one per vertex
    std::span<const BoneWeight> boneWeights() const { return boneWeights_; }

    Bounds bounds() const { return bounds_; }
    void set_bounds(Bounds b) { bounds_ = b; }
    bool isReadable() const { return readable_; }
    // Counts an upload; with markNoLongerReadable the vertex data are dropped and reads refused.
    void UploadMeshData(bool markNoLongerReadable);
    int uploadCount() const { return uploads_; }

    // A unit cube (24 vertices, 12 triangles) and a unit quad in the XY plane facing -Z.
    static Mesh* Cube();
    static Mesh* Quad();

private:
    void CheckReadable() const;
    std::vector<Vector3> vertices_;
    std::vector<float> uv_[3];
    int uvComponents_[3] = {0, 0, 0};
    std::vector<uint32_t> indices_;
    std::vector<BoneWeight> boneWeights_;
    Bounds bounds_;
    bool readable_ = true;
    int uploads_ = 0;
};

}  // namespace vantor::engine
