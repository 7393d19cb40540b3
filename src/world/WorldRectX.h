#pragma once
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace vantor::GameWorld {

// A rectangle on the ground plane (x = world x, y = world z) by its four corners in order around
// it (p1 and p3 opposite), or by a centre and half sizes. Points on the border are inside.
struct WorldRectX {
    using Vector2 = engine::Vector2;

    Vector2 p1, p2, p3, p4;
    Vector2 centerPos;
    Vector2 radius;  // half extents along x and y, from the diagonal p1-p3

    void FromPoints(Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4);
    void FromCenterPos(Vector2 centerPos, float xRadius, float yRadius);
    void FromCenterPos(Vector2 centerPos, float radius) { FromCenterPos(centerPos, radius, radius); }

    bool IsPointInRect(Vector2 point) const;
    // The segment crosses at least one side (a segment wholly inside does not).
    bool IsLineCrossRect(Vector2 start, Vector2 end) const;
    // The crossing nearest to start, pulled back 0.1 toward start on each axis; crossPoint = end
    // when there is none.
    bool GetLineNearCrossPoint(Vector2 start, Vector2 end, Vector2& crossPoint) const;
    // True when the segment, or the circle, is surely too far away to meet the rectangle.
    bool RoughFiltLineCross(Vector2 begin, Vector2 end) const;
    bool RoughFiltRectCross(Vector2 pos, int Radius) const;

    // Segments ab and cd meet (touching counts). Collinear segments meet only where they overlap.
    static bool IsLineCross(Vector2 a, Vector2 b, Vector2 c, Vector2 d);
    // Where they meet; for collinear ones the overlap point nearest a. (0, 0) when they do not.
    static bool GetLineCrossPoint(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Vector2& cross_point);
    // (p1 - p) x (p2 - p).
    static double Mulitiply(Vector2 p1, Vector2 p2, Vector2 p);

    // The four sides as debug lines at height y for 5 s.
    void DebugShow(float y, engine::Color color) const;
    std::string ToString() const;
};

}  // namespace vantor::GameWorld
