#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

// One vertex of a UI mesh, in the graphic's local space.
struct UIVertex {
    Vector3 position;
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;
    friend bool operator==(const UIVertex& a, const UIVertex& b) {
        return a.position == b.position && a.color == b.color && a.uv0 == b.uv0;
    }
};

// Builds a UI mesh: vertices and triangles. A graphic fills one while it rebuilds; mesh effects
// change it after. Storage is kept between uses, so rebuilding a mesh of the same size allocates
// nothing.
class VertexHelper {
public:
    void Clear() {
        verts_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return int(verts_.size()); }
    int currentIndexCount() const { return int(indices_.size()); }
    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddVert(Vector3 position, Color32 color, Vector2 uv) { verts_.push_back({position, color, uv}); }
    // ArgumentError when an index is out of the vertex range.
    void AddTriangle(int a, int b, int c);
    // Four vertices in order (for quads: TL, TR, BR, BL or any winding) and their two triangles.
    void AddUIVertexQuad(const UIVertex (&quad)[4]);
    UIVertex& Vert(int i);  // ArgumentError when out of range
    const std::vector<UIVertex>& verts() const { return verts_; }
    const std::vector<int>& indices() const { return indices_; }
    // The whole mesh as a stream of vertices (a copy into a reused list) and back.
    void GetUIVertexStream(std::vector<UIVertex>& out) const { out = verts_; }
    void SetUIVertex(const UIVertex& v, int i) { Vert(i) = v; }

private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

}  // namespace vantor::engine
