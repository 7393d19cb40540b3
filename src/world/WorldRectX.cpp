/*
 * Geometry tests for a rectangle that may be turned: whether it holds a point, whether a segment
 * crosses it and where. The exact answers rest on the sign of one cross product, Mulitiply, which
 * Crosses combines into the segment test that the rectangle queries run over the four sides. A
 * cheap Manhattan-distance filter around centerPos goes first, so centerPos and radius must stay
 * in step with the corners, as FromPoints and FromCenterPos leave them.
 */
#include "world/WorldRectX.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/DebugDraw.h"

namespace vantor::GameWorld {

using engine::Vector2;

namespace {
double Cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }
float Manhattan(Vector2 u) { return std::fabs(u.x) + std::fabs(u.y); }

// How far (Manhattan) the rectangle reaches from its centre: `radius` holds only the p1-p3
// diagonal, and a turned rectangle's other diagonal can reach farther.
float Reach(const WorldRectX& r) { return std::max(r.radius.x + r.radius.y, Manhattan(r.p2 - r.p4) / 2); }

// Collinear segments: the parameters along ab of the overlap, when there is one. The axis with the
// larger spread keeps the projection well conditioned; a point segment is handled the same way.
bool CollinearOverlap(Vector2 a, Vector2 b, Vector2 c, Vector2 d, double& t) {
    double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
    bool useX = std::fabs(ex) >= std::fabs(ey);
    double len = useX ? ex : ey;
    auto along = [&](Vector2 p) { return useX ? double(p.x) - a.x : double(p.y) - a.y; };
    if (len == 0) {
        // ab is a point: it meets cd when it lies on cd.
        if (WorldRectX::Mulitiply(c, d, a) != 0) return false;
        // When c and d coincide the cross product above is 0 for every a, so this box test is what
        // requires a to be that same point.
        if (a.x < std::min(c.x, d.x) || a.x > std::max(c.x, d.x) || a.y < std::min(c.y, d.y) ||
            a.y > std::max(c.y, d.y))
            return false;
        t = 0;
        return true;
    }
    // Positions on ab run from 0 at a to 1 at b. With a=(0,0), b=(10,0), c=(12,0), d=(4,0), tc is
    // 1.2 and td 0.4; clamping gives 0.4 to 1, so t is 0.4. A cd lying wholly before a gives hi
    // below 0 and fails.
    double tc = along(c) / len, td = along(d) / len;
    double lo = std::max(0.0, std::min(tc, td)), hi = std::min(1.0, std::max(tc, td));
    if (lo > hi) return false;
    t = lo;
    return true;
}

// Side tests of IsLineCross; collinear when both end points of cd lie on the line ab.
bool Crosses(Vector2 a, Vector2 b, Vector2 c, Vector2 d, double& t, bool& collinear) {
    double u = WorldRectX::Mulitiply(a, b, c), v = WorldRectX::Mulitiply(a, b, d);
    collinear = false;
    if (u * v > 0) return false;
    if (u == 0 && v == 0) {
        collinear = true;
        return CollinearOverlap(a, b, c, d, t);
    }
    // The value for b is w + u - v, so no fourth cross product is needed; equal signs put a and b
    // on one side of cd. Here u and v are neither both zero nor of one sign, so the divisor below
    // is not zero. For a=(0,0), b=(10,0), c=(4,-2), d=(4,6): u=-20, v=60, w=32, and t=32/80=0.4.
    double w = WorldRectX::Mulitiply(c, d, a);
    if (w * (w + u - v) > 0) return false;
    t = w / (v - u);
    return true;
}
}  // namespace

double WorldRectX::Mulitiply(Vector2 p1, Vector2 p2, Vector2 p) {
    // Widened to double before subtracting, because callers compare the result with exactly 0 and
    // rely on its sign.
    return Cross(double(p1.x) - p.x, double(p1.y) - p.y, double(p2.x) - p.x, double(p2.y) - p.y);
}

void WorldRectX::FromPoints(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    p1 = a;
    p2 = b;
    p3 = c;
    p4 = d;
    centerPos = Vector2((a.x + c.x) / 2, (a.y + c.y) / 2);
    radius = Vector2(std::fabs(a.x - c.x) / 2, std::fabs(a.y - c.y) / 2);
}

void WorldRectX::FromCenterPos(Vector2 c, float xRadius, float yRadius) {
    p1 = Vector2(c.x - xRadius, c.y - yRadius);
    p2 = Vector2(c.x + xRadius, c.y - yRadius);
    p3 = Vector2(c.x + xRadius, c.y + yRadius);
    p4 = Vector2(c.x - xRadius, c.y + yRadius);
    centerPos = c;
    radius = Vector2(std::fabs(xRadius), std::fabs(yRadius));
}

bool WorldRectX::IsPointInRect(Vector2 p) const {
    // The extra 1 is slack, so that rounding in the distances does not reject a point on the
    // border.
    if (Reach(*this) + 1 < Manhattan(centerPos - p)) return false;
    // Opposite sides are taken in the same direction, so a point between them gets opposite signs,
    // or 0 on a side. This works for either winding of the corners.
    return Mulitiply(p1, p2, p) * Mulitiply(p4, p3, p) <= 0 && Mulitiply(p4, p1, p) * Mulitiply(p3, p2, p) <= 0;
}

bool WorldRectX::RoughFiltLineCross(Vector2 begin, Vector2 end) const {
    Vector2 h = (end - begin) / 2, m = begin + h;
    // A segment reaches half its Manhattan length from its middle. If the centres are farther
    // apart than both reaches together, no point can be shared; a false result proves nothing.
    return Reach(*this) + std::fabs(h.x) + std::fabs(h.y) < Manhattan(centerPos - m);
}

bool WorldRectX::RoughFiltRectCross(Vector2 pos, int Radius) const {
    return float(Radius) + Reach(*this) < Manhattan(centerPos - pos);
}

bool WorldRectX::IsLineCross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    double t;
    bool collinear;
    return Crosses(a, b, c, d, t, collinear);
}

bool WorldRectX::GetLineCrossPoint(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Vector2& cross_point) {
    cross_point = Vector2();
    double t;
    bool collinear;
    if (!Crosses(a, b, c, d, t, collinear)) return false;
    cross_point = Vector2(float(a.x + t * (double(b.x) - a.x)), float(a.y + t * (double(b.y) - a.y)));
    return true;
}

bool WorldRectX::IsLineCrossRect(Vector2 start, Vector2 end) const {
    if (RoughFiltLineCross(start, end)) return false;
    return IsLineCross(start, end, p1, p2) || IsLineCross(start, end, p2, p3) || IsLineCross(start, end, p3, p4) ||
           IsLineCross(start, end, p4, p1);
}

bool WorldRectX::GetLineNearCrossPoint(Vector2 start, Vector2 end, Vector2& crossPoint) const {
    crossPoint = end;
    if (RoughFiltLineCross(start, end)) return false;
    const Vector2 sides[4][2] = {{p1, p2}, {p2, p3}, {p3, p4}, {p4, p1}};
    bool found = false;
    Vector2 best;
    for (const auto& s : sides) {
        Vector2 hit;
        if (!GetLineCrossPoint(start, end, s[0], s[1], hit)) continue;
        Vector2 o = hit - start;
        // All hits lie on one ray from start, so their offsets grow together on both axes and
        // either axis can tell the nearer. Testing both covers segments parallel to an axis, where
        // one offset stays 0.
        if (!found || std::fabs(o.x) < std::fabs(best.x) || std::fabs(o.y) < std::fabs(best.y)) best = o;
        found = true;
    }
    if (!found) return false;
    // Each axis stops at 0, so the pull never passes start: an offset of (5, 0.05) becomes (4.9,
    // 0).
    auto back = [](float v) { return v > 0 ? std::max(v - 0.1f, 0.0f) : (v < 0 ? std::min(v + 0.1f, 0.0f) : v); };
    crossPoint = start + Vector2(back(best.x), back(best.y));
    return true;
}

void WorldRectX::DebugShow(float y, engine::Color color) const {
    const Vector2 c[4] = {p1, p2, p3, p4};
    for (int i = 0; i < 4; ++i) {
        Vector2 a = c[i], b = c[(i + 1) % 4];
        engine::DebugDraw::DrawLine({a.x, y, a.y}, {b.x, y, b.y}, color, 5);
    }
}

std::string WorldRectX::ToString() const {
    return fmt::format("[p1:[x:{},y:{}],p2:[x:{},y:{}],p3:[x:{},y:{}],p4[x:{},y:{}]]", p1.x, p1.y, p2.x, p2.y, p3.x,
                       p3.y, p4.x, p4.y);
}

}  // namespace vantor::GameWorld
