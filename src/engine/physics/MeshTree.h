#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Vector3.h"

namespace vantor::engine {

// A bounding-volume tree over a triangle list (local space): boxes split at the median of the
// longest axis, four triangles or fewer per leaf. Depth stays under kMaxDepth for any input.
struct MeshTree {
    static constexpr int kMaxDepth = 64;
    static constexpr int kLeafSize = 4;

    struct Tri {
        Vector3 a, b, c;
    };
    struct Node {
        Vector3 lo, hi;
        uint32_t first = 0;  // leaf: first triangle; inner: index of the right child (left is next)
        uint32_t count = 0;  // triangles in a leaf, 0 for an inner node
    };

    std::vector<Tri> tris;  // reordered so that every leaf's triangles are contiguous
    std::vector<Node> nodes;

    static MeshTree Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices);
    bool empty() const { return nodes.empty(); }
    Vector3 lo() const { return nodes.empty() ? Vector3() : nodes[0].lo; }
    Vector3 hi() const { return nodes.empty() ? Vector3() : nodes[0].hi; }

    // Calls f(tri) for every triangle whose leaf box passes `boxTest(lo, hi)`; f returning false
    // stops the walk.
    template <class BoxTest, class F>
    void Walk(BoxTest boxTest, F f) const {
        if (nodes.empty()) return;
        uint32_t stack[kMaxDepth * 2];
        int sp = 0;
        stack[sp++] = 0;
        while (sp > 0) {
            const Node& n = nodes[stack[--sp]];
            if (!boxTest(n.lo, n.hi)) continue;
            if (n.count) {
                for (uint32_t i = 0; i < n.count; ++i)
                    if (!f(tris[n.first + i])) return;
            } else {
                uint32_t self = uint32_t(&n - nodes.data());
                stack[sp++] = n.first;
                stack[sp++] = self + 1;
            }
        }
    }
};

}  // namespace vantor::engine
