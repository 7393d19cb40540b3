/*
 * Stores a polyline's points behind range checks and derives its bounds from them. The count has
 * to be raised, by set_positionCount or SetPositions, before SetPosition can write an index. Both
 * bounds queries draw on PointBounds, and useWorldSpace decides whether its box is used as it
 * stands.
 */
#include "engine/render/LineRenderer.h"

#include <string>

#include "engine/core/Error.h"

namespace vantor::engine {

void LineRenderer::set_positionCount(int n) {
    if (n < 0 || n > kMaxPositions)
        throw ArgumentError("LineRenderer.positionCount: " + std::to_string(n) + " is outside 0.." +
                            std::to_string(kMaxPositions));
    // Growing keeps the existing points; shrinking drops those at the end.
    positions_.resize(size_t(n));
}

void LineRenderer::SetPosition(int index, Vector3 p) {
    // With no positions every index is refused, 0 included.
    if (index < 0 || index >= positionCount())
        throw ArgumentError("LineRenderer.SetPosition: index " + std::to_string(index) + " outside 0.." +
                            std::to_string(positionCount() - 1));
    positions_[size_t(index)] = p;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount())
        throw ArgumentError("LineRenderer.GetPosition: index " + std::to_string(index) + " outside 0.." +
                            std::to_string(positionCount() - 1));
    return positions_[size_t(index)];
}

void LineRenderer::SetPositions(std::span<const Vector3> ps) {
    // Checked before the assignment, so a refused call leaves the old points in place.
    if (ps.size() > size_t(kMaxPositions)) throw ArgumentError("LineRenderer.SetPositions: too many positions");
    positions_.assign(ps.begin(), ps.end());
}

Bounds LineRenderer::PointBounds() const {
    if (positions_.empty()) return Bounds(Vector3(), Vector3());
    // Starting at the first point keeps the origin out of the box: points at x = 2 and x = 4 span
    // 2 to 4, not 0 to 4.
    Bounds b(positions_[0], Vector3());
    for (const Vector3& p : positions_) b.Encapsulate(p);
    return b;
}

Bounds LineRenderer::localBounds() const { return PointBounds(); }

// World-space points already give world bounds; local ones are left to the base class.
Bounds LineRenderer::bounds() const { return useWorldSpace ? PointBounds() : Renderer::bounds(); }

VANTOR_DEFINE_TYPE(LineRenderer, "LineRenderer")
void LineRenderer::Bind(ClassBuilder<LineRenderer>& b) {
    b.Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::set_positionCount)
        .Method("SetPosition", &LineRenderer::SetPosition)
        .Method("GetPosition", &LineRenderer::GetPosition);
}

}  // namespace vantor::engine
