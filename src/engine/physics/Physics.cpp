/*
 * Answers ray and box-cast queries by testing the colliders one after another. The public queries
 * drop colliders through Eligible; the per-collider tests then reject on the world box from
 * WorldAabb and choose a shape test by the collider's dynamic type. Those tests run in double on
 * shapes built from the transform at query time and hand back a Hit, whose t is a distance because
 * the direction was made unit length first. Box casts use swept separating axes against boxes and
 * triangles, and a search over distance against spheres and capsules. Results are narrowed to
 * float when the RaycastHit is filled.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/MeshTree.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

GameObject* RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

namespace {

// Geometry runs in double: casts against a far terrain keep their 1e-4 m.
struct D3 {
    double x = 0, y = 0, z = 0;
    D3() = default;
    D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    D3(Vector3 v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT(google-explicit-constructor)
    // Narrows to float, for the matrix calls and the final results.
    Vector3 f() const { return Vector3(float(x), float(y), float(z)); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    friend D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend D3 operator-(D3 a) { return {-a.x, -a.y, -a.z}; }
    friend D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
};
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(D3 a) { return std::sqrt(Dot(a, a)); }
D3 Unit(D3 a) {
    double l = Len(a);
    // Too short a vector gives zero instead of a division by almost nothing; the query entry
    // points recognise a missing direction by that zero.
    return l > 1e-12 ? a * (1.0 / l) : D3();
}

// Spheres and capsules stay round under uneven scale by taking the largest factor: radius 0.5 at
// scale (1, 2, 3) becomes 1.5.
float MaxAbsComponent(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// World shapes of the colliders.
struct Obb {
    // Centre, unit axes in world space, and the half size along each axis.
    D3 c, u[3];
    double h[3];
};
struct Capsule {
    // The ends of the inner segment, not the tips: the surface lies r beyond them.
    D3 a, b;
    double r;
};

Obb WorldBox(const BoxCollider& b) {
    Transform* t = b.transform();
    Obb o;
    Quaternion q = t->rotation();
    Vector3 s = t->lossyScale();
    o.c = t->TransformPoint(b.center);
    o.u[0] = q * Vector3::right();
    o.u[1] = q * Vector3::up();
    o.u[2] = q * Vector3::forward();
    // The absolute value keeps half sizes non-negative under a mirrored scale, as the slab tests
    // need: size 2 at scale -3 gives 3.
    for (int i = 0; i < 3; ++i) o.h[i] = std::fabs(double(b.size[i]) * 0.5 * double(s[i]));
    return o;
}

Capsule WorldCapsule(const CapsuleCollider& c) {
    Transform* t = c.transform();
    Vector3 axis = c.direction == 0 ? Vector3::right() : c.direction == 2 ? Vector3::forward() : Vector3::up();
    float r = std::fabs(c.radius);
    // The height includes both round caps, so height 2 with radius 0.5 leaves a half segment of
    // 0.5. A height below the diameter gives 0, and the capsule becomes a sphere.
    float half = std::max(0.0f, std::fabs(c.height) * 0.5f - r);
    return {t->TransformPoint(c.center + axis * half), t->TransformPoint(c.center - axis * half),
            double(r) * double(MaxAbsComponent(t->lossyScale()))};
}

void WorldSphere(const SphereCollider& s, D3& c, double& r) {
    Transform* t = s.transform();
    c = t->TransformPoint(s.center);
    r = std::fabs(double(s.radius)) * double(MaxAbsComponent(t->lossyScale()));
}

// ---- rays -------------------------------------------------------------------------------------

struct Hit {
    double t = 0;
    D3 n;
};

// Solves the quadratic for a unit d, whose leading coefficient is then 1. From 5 m away straight
// at a sphere of radius 1: b = -5, cc = 24, disc = 1, so t = 5 - 1 = 4. A start exactly on the
// surface counts as inside.
bool RaySphere(D3 o, D3 d, D3 c, double r, double maxT, Hit& h) {
    D3 m = o - c;
    double b = Dot(m, d), cc = Dot(m, m) - r * r;
    if (cc <= 0) return false;  // starts inside
    double disc = b * b - cc;
    // With the start outside, b > 0 means the ray is heading away, and a negative disc means its
    // line passes the sphere by.
    if (b > 0 || disc < 0) return false;
    double t = -b - std::sqrt(disc);
    if (t < 0 || t > maxT) return false;
    h.t = t;
    h.n = Unit(o + d * t - c);
    return true;
}

// Cuts the ray against the three pairs of parallel faces in the box's own axes; the hit is the
// latest entry, provided it comes before the earliest exit.
bool RayObb(D3 o, D3 d, const Obb& b, double maxT, Hit& h) {
    double tmin = -INFINITY, tmax = INFINITY;
    int axis = -1;
    double sign = 1;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        double p = Dot(o - b.c, b.u[i]), v = Dot(d, b.u[i]);
        if (std::fabs(p) > b.h[i]) inside = false;
        // A ray parallel to these faces never crosses them, so it can only hit when it already
        // runs between them. This also avoids dividing by zero.
        if (std::fabs(v) < 1e-15) {
            if (std::fabs(p) > b.h[i]) return false;
            continue;
        }
        double t1 = (-b.h[i] - p) / v, t2 = (b.h[i] - p) / v;
        // Moving along +axis the ray enters through the negative face, so the normal is -axis; the
        // swap below means the opposite. With p = -5, v = 1 and h = 1, t1 is 4, t2 is 6 and the
        // sign stays -1.
        double s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = s;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    // A start on the surface still counts as inside, since only a strict excess clears the flag. A
    // negative tmin puts the box behind the start.
    if (inside || axis < 0 || tmin < 0 || tmin > maxT) return false;
    h.t = tmin;
    h.n = b.u[axis] * sign;
    return true;
}

// Takes the nearest of up to three candidates: the cylinder side and a sphere at each end. The
// inside test comes first, because a start in the cylinder but outside both spheres could
// otherwise hit an end sphere from within the capsule.
bool RayCapsule(D3 o, D3 d, const Capsule& c, double maxT, Hit& h) {
    D3 ab = c.b - c.a;
    double len2 = Dot(ab, ab);
    // Inside: the start is within r of the axis segment.
    double s0 = len2 > 0 ? std::clamp(Dot(o - c.a, ab) / len2, 0.0, 1.0) : 0.0;
    D3 q0 = c.a + ab * s0;
    if (Dot(o - q0, o - q0) <= c.r * c.r) return false;
    double best = INFINITY;
    D3 bestN;
    if (len2 > 0) {
        // The side: the infinite cylinder, kept where the foot lies between the caps.
        D3 ax = ab * (1.0 / std::sqrt(len2));
        D3 m = o - c.a;
        // Removing the part along the axis turns the side into a circle problem in the plane
        // across it.
        D3 dp = d - ax * Dot(d, ax), mp = m - ax * Dot(m, ax);
        double A = Dot(dp, dp), B = Dot(mp, dp), C = Dot(mp, mp) - c.r * c.r;
        // A is near zero when the ray runs along the axis; it then cannot enter through the side,
        // and only the ends matter.
        if (A > 1e-18) {
            double disc = B * B - A * C;
            if (disc >= 0) {
                double t = (-B - std::sqrt(disc)) / A;
                if (t >= 0) {
                    D3 p = o + d * t;
                    double s = Dot(p - c.a, ax);
                    // Compares squares because len2 is at hand; s must be known to be non-negative
                    // first, or a foot behind the first end would pass.
                    if (s >= 0 && s * s <= len2) {
                        best = t;
                        bestN = Unit(p - (c.a + ax * s));
                    }
                }
            }
        }
    }
    // Whole spheres can be tested although half of each lies inside the capsule: a ray reaching
    // the buried half has already crossed the side, at a smaller t.
    for (D3 e : {c.a, c.b}) {
        Hit sh;
        if (RaySphere(o, d, e, c.r, INFINITY, sh) && sh.t < best) {
            best = sh.t;
            bestN = sh.n;
        }
    }
    if (best > maxT) return false;
    h.t = best;
    h.n = bestN;
    return true;
}

// Two-sided ray against one triangle; t in the ray's own parameter.
bool RayTri(D3 o, D3 d, D3 a, D3 b, D3 c, double maxT, double& t, D3& n) {
    // Solves for the hit point as a + u * e1 + v * e2 together with t. The point is in the
    // triangle when u and v are not negative and their sum is at most 1.
    D3 e1 = b - a, e2 = c - a;
    D3 p = Cross(d, e2);
    double det = Dot(e1, p);
    // Covers both a ray parallel to the plane and a triangle without area. The sign of det is
    // ignored, which makes the test two-sided.
    if (std::fabs(det) < 1e-18) return false;
    double inv = 1.0 / det;
    D3 s = o - a;
    double u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    D3 q = Cross(s, e1);
    double v = Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    double tt = Dot(e2, q) * inv;
    if (tt < 0 || tt > maxT) return false;
    t = tt;
    // Neither unit length nor turned towards the ray: it follows the winding, and RayMesh does the
    // rest.
    n = Cross(e1, e2);
    return true;
}

bool RayBox(D3 o, D3 invD, D3 lo, D3 hi, double maxT) {
    // Starting the interval at 0 lets a ray that begins inside the box pass, and ignores boxes
    // wholly behind it.
    double t0 = 0, t1 = maxT;
    for (int i = 0; i < 3; ++i) {
        // A zero direction component arrives as an infinite inverse. Off the slab's planes that
        // gives infinities, which the comparisons handle; on a plane it gives 0 * infinity, the
        // NaN caught below.
        double a = (lo[i] - o[i]) * invD[i], b = (hi[i] - o[i]) * invD[i];
        if (std::isnan(a) || std::isnan(b)) {  // parallel and on the slab's plane
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

bool RayMesh(const MeshCollider& m, D3 o, D3 d, double maxT, Hit& h) {
    const MeshTree& tree = m.tree();
    if (tree.empty()) return false;
    Transform* tr = m.transform();
    const Matrix4x4& toWorld = tr->localToWorldMatrix();
    Matrix4x4 toLocal = toWorld.inverse();
    // The map is affine, so the local ray keeps the world parameter (distance).
    D3 lo = toLocal.MultiplyPoint3x4(o.f()), ld = toLocal.MultiplyVector(d.f());
    // ld is deliberately not normalised, since its length is what keeps t in world units. Zero
    // components become infinities here, and `slab` copes with them.
    D3 inv(1.0 / ld.x, 1.0 / ld.y, 1.0 / ld.z);
    // Shrinks with each accepted triangle, so the box test below skips whatever starts farther
    // away than the nearest hit so far.
    double best = maxT;
    D3 bestN;
    bool found = false;
    // The tree's boxes in float, padded by a millimetre so that rounding never drops one; the
    // triangles decide in double.
    const float ox = float(lo.x), oy = float(lo.y), oz = float(lo.z);
    const float ix = float(inv.x), iy = float(inv.y), iz = float(inv.z);
    // Narrows the shared t0..t1 range by one axis; the three calls are chained, so the box passes
    // only if some stretch of the ray lies in all three slabs.
    auto slab = [](float lo_, float hi_, float o_, float i_, float& t0, float& t1) {
        float a = (lo_ - 1e-3f - o_) * i_, b = (hi_ + 1e-3f - o_) * i_;
        if (a != a || b != b) return o_ >= lo_ - 1e-3f && o_ <= hi_ + 1e-3f;  // parallel, on the plane
        if (a > b) std::swap(a, b);
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
        return t0 <= t1;
    };
    tree.Walk(
        [&](Vector3 blo, Vector3 bhi) {
            float t0 = 0, t1 = float(best) + 1e-3f;
            return slab(blo.x, bhi.x, ox, ix, t0, t1) && slab(blo.y, bhi.y, oy, iy, t0, t1) &&
                   slab(blo.z, bhi.z, oz, iz, t0, t1);
        },
        [&](const MeshTree::Tri& t) {
            double tt;
            D3 n;
            if (RayTri(lo, ld, t.a, t.b, t.c, best, tt, n)) {
                best = tt;
                bestN = n;
                found = true;
            }
            // The walk goes on after a hit because leaves are not visited in order of distance.
            return true;
        });
    if (!found) return false;
    // Normals go to the world through the inverse transpose.
    Matrix4x4 nt = toLocal.transpose();
    D3 wn = Unit(nt.MultiplyVector(bestN.f()));
    // The winding, or a mirroring scale, may leave the normal pointing along the ray; it is turned
    // to face the start.
    if (Dot(wn, d) > 0) wn = -wn;
    h.t = best;
    h.n = wn;
    return true;
}

// ---- box casts --------------------------------------------------------------------------------

struct Cast {
    D3 c, d;  // start centre, unit direction
    // The moving box's unit axes and half sizes; it travels without turning, so they hold for the
    // whole cast.
    D3 u[3];
    double h[3];
    double maxT;
};

// Entry and exit along one separating axis; false when the axis separates for every t.
bool AxisInterval(D3 L, double s0, double v, double R, double& enter, double& exit, D3& enterN) {
    if (std::fabs(v) < 1e-15) {
        return std::fabs(s0) <= R;  // never changes along this axis
    }
    // s0 is the offset of the moving centre from the target's middle, v its speed along L, and R
    // the sum of both half widths, so they overlap while |s0 + v * t| <= R. With s0 = -5, v = 1
    // and R = 2 that is from t = 3 to t = 7.
    double t1 = (-R - s0) / v, t2 = (R - s0) / v;
    if (t1 > t2) std::swap(t1, t2);
    // The axis that starts to overlap last decides the moment of contact, so its direction becomes
    // the normal, turned against the motion.
    if (t1 > enter) {
        enter = t1;
        enterN = v > 0 ? -L : L;
    }
    exit = std::min(exit, t2);
    return enter <= exit;
}

// Half the length of the box's shadow on the unit axis L: with half sizes (1, 2, 3) and L along
// u[1] it is 2.
double BoxRadius(const Cast& k, D3 L) {
    return k.h[0] * std::fabs(Dot(k.u[0], L)) + k.h[1] * std::fabs(Dot(k.u[1], L)) + k.h[2] * std::fabs(Dot(k.u[2], L));
}

// The moving box against a convex polytope given by its candidate axes and a projection.
template <class Project>
bool SweptSat(const Cast& k, const D3* axes, int n, Project project, Hit& h) {
    double enter = -INFINITY, exit = INFINITY;
    D3 enterN;
    for (int i = 0; i < n; ++i) {
        D3 L = axes[i];
        double len = Len(L);
        // Crossed edges that are parallel give no direction. Skipping them loses nothing, as the
        // remaining axes already cover that case.
        if (len < 1e-9) continue;
        L = L * (1.0 / len);
        double pmin, pmax;
        project(L, pmin, pmax);
        // Shrinks the moving box to its centre and widens the target by its radius: a target
        // spanning 4 to 6 with a box radius of 2 gives mid 5 and R 3.
        double mid = (pmin + pmax) * 0.5, R = (pmax - pmin) * 0.5 + BoxRadius(k, L);
        if (!AxisInterval(L, Dot(k.c, L) - mid, Dot(k.d, L), R, enter, exit, enterN)) return false;
    }
    // The overlap on all axes ended before the start, or begins beyond the cast's length.
    if (exit < 0 || enter > k.maxT) return false;
    // A box that overlaps at the start has a negative entry; it reports t = 0 and a zero normal,
    // because there is no contact direction yet.
    h.t = std::max(enter, 0.0);
    h.n = enter > 0 ? enterN : D3();
    return true;
}

bool CastObb(const Cast& k, const Obb& b, Hit& h) {
    // Three face directions from each box plus the nine cross products of their edges: enough to
    // separate any two boxes.
    D3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) axes[n++] = k.u[i];
    for (int i = 0; i < 3; ++i) axes[n++] = b.u[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[n++] = Cross(k.u[i], b.u[j]);
    return SweptSat(
        k, axes, n,
        [&](D3 L, double& lo, double& hi) {
            double m = Dot(b.c, L);
            double r = b.h[0] * std::fabs(Dot(b.u[0], L)) + b.h[1] * std::fabs(Dot(b.u[1], L)) +
                       b.h[2] * std::fabs(Dot(b.u[2], L));
            lo = m - r;
            hi = m + r;
        },
        h);
}

bool CastTri(const Cast& k, D3 a, D3 b, D3 c, Hit& h) {
    D3 e[3] = {b - a, c - b, a - c};
    // The triangle's plane normal, the box's three face directions and nine edge cross products.
    // For a triangle without area the normal vanishes and SweptSat skips it.
    D3 axes[13];
    int n = 0;
    axes[n++] = Cross(e[0], e[1]);
    for (int i = 0; i < 3; ++i) axes[n++] = k.u[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[n++] = Cross(k.u[i], e[j]);
    return SweptSat(
        k, axes, n,
        [&](D3 L, double& lo, double& hi) {
            double pa = Dot(a, L), pb = Dot(b, L), pc = Dot(c, L);
            lo = std::min({pa, pb, pc});
            hi = std::max({pa, pb, pc});
        },
        h);
}

// The point of the moving box (centre p) nearest to q.
D3 ClosestOnBox(const Cast& k, D3 p, D3 q) {
    D3 r = p;
    D3 dq = q - p;
    // Clamps the offset along each box axis separately. A q inside the box comes back as itself,
    // so its distance is 0.
    for (int i = 0; i < 3; ++i) r = r + k.u[i] * std::clamp(Dot(dq, k.u[i]), -k.h[i], k.h[i]);
    return r;
}

// Minimum over [a, b] of a convex function, by golden sections.
template <class F>
double ArgMinConvex(F f, double a, double b, int steps) {
    // With this ratio one of the two probes can be reused in each step, so f runs only once per
    // step. On 0 to 10 the probes are 3.82 and 6.18; if the left is lower, the range becomes 0 to
    // 6.18 and 3.82 serves as its right probe.
    const double g = 0.6180339887498949;
    double x1 = b - g * (b - a), x2 = a + g * (b - a), f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < steps; ++i) {
        if (f1 <= f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - g * (b - a);
            f1 = f(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + g * (b - a);
            f2 = f(x2);
        }
    }
    return (a + b) * 0.5;
}

// First t in [0, maxT] where the convex distance dist(t) reaches r: found at the minimum, then
// bisected from the start to 1e-6 of the cast.
template <class Dist>
bool FirstContact(Dist dist, double r, double maxT, double& t) {
    if (dist(0.0) <= r) {
        t = 0;
        return true;
    }
    // The search needs a finite range, so an endless cast is searched over 1e7 units.
    double span = std::isfinite(maxT) ? maxT : 1e7;
    double tm = ArgMinConvex(dist, 0.0, span, 64);
    if (dist(tm) > r) {
        // When the distance still falls at the end of the cast, the search stops just short of it;
        // the end itself may be the only point that touches.
        if (dist(span) > r) return false;
        tm = span;
    }
    // The distance is above r at 0 and at most r at tm, and being convex it crosses r just once in
    // between, which is what makes bisection valid.
    double lo = 0, hi = tm;
    // The tolerance is absolute in t: a range of 8 takes 23 halvings. `hi` stays on the touching
    // side throughout, so the returned t is a contact.
    while (hi - lo > 1e-6) {
        double mid = (lo + hi) * 0.5;
        (dist(mid) <= r ? hi : lo) = mid;
    }
    t = hi;
    return true;
}

double SegBoxDistance(const Cast& k, D3 p, D3 a, D3 b) {
    auto f = [&](double s) {
        D3 q = a + (b - a) * s;
        return Len(q - ClosestOnBox(k, p, q));
    };
    double s = ArgMinConvex(f, 0.0, 1.0, 40);
    // The search only approaches the ends of the segment, so both are measured exactly as well.
    return std::min({f(s), f(0.0), f(1.0)});
}

bool CastSphere(const Cast& k, D3 c, double r, Hit& h) {
    double t;
    auto dist = [&](double tt) {
        D3 p = k.c + k.d * tt;
        return Len(c - ClosestOnBox(k, p, c));
    };
    if (!FirstContact(dist, r, k.maxT, t)) return false;
    h.t = t;
    D3 p = k.c + k.d * t;
    // The normal runs from the sphere's centre to the nearest point of the box, so it faces the
    // moving box.
    h.n = t > 0 ? Unit(ClosestOnBox(k, p, c) - c) : D3();
    return true;
}

bool CastCapsule(const Cast& k, const Capsule& cap, Hit& h) {
    double t;
    auto dist = [&](double tt) { return SegBoxDistance(k, k.c + k.d * tt, cap.a, cap.b); };
    if (!FirstContact(dist, cap.r, k.maxT, t)) return false;
    h.t = t;
    if (t > 0) {
        D3 p = k.c + k.d * t;
        D3 ab = cap.b - cap.a;
        auto f = [&](double s) {
            D3 q = cap.a + ab * s;
            return Len(q - ClosestOnBox(k, p, q));
        };
        // SegBoxDistance gives only a distance, so the nearest point on the segment is searched
        // again at the moment of contact for the normal.
        D3 q = cap.a + ab * ArgMinConvex(f, 0.0, 1.0, 50);
        h.n = Unit(ClosestOnBox(k, p, q) - q);
    } else {
        h.n = D3();
    }
    return true;
}

bool CastMesh(const Cast& k, const MeshCollider& m, Hit& h) {
    const MeshTree& tree = m.tree();
    if (tree.empty()) return false;
    Transform* tr = m.transform();
    const Matrix4x4& toWorld = tr->localToWorldMatrix();
    Matrix4x4 toLocal = toWorld.inverse();
    // The swept box's world box, taken to local space for the tree walk.
    double ext[3];
    // The turned box's half size along each world axis.
    for (int i = 0; i < 3; ++i)
        ext[i] = k.h[0] * std::fabs(k.u[0][i]) + k.h[1] * std::fabs(k.u[1][i]) + k.h[2] * std::fabs(k.u[2][i]);
    double span = std::isfinite(k.maxT) ? k.maxT : 1e7;
    D3 e = k.c + k.d * span;
    D3 wlo(std::min(k.c.x, e.x) - ext[0], std::min(k.c.y, e.y) - ext[1], std::min(k.c.z, e.z) - ext[2]);
    D3 whi(std::max(k.c.x, e.x) + ext[0], std::max(k.c.y, e.y) + ext[1], std::max(k.c.z, e.z) + ext[2]);
    Vector3 llo, lhi;
    // The bits of i choose the corner: i = 5 takes the high x, low y and high z. The mapped
    // corners enclose the whole mapped box even when the transform turns or scales it.
    for (int i = 0; i < 8; ++i) {
        Vector3 p =
            toLocal.MultiplyPoint3x4(D3(i & 1 ? whi.x : wlo.x, i & 2 ? whi.y : wlo.y, i & 4 ? whi.z : wlo.z).f());
        llo = i ? Vector3::Min(llo, p) : p;
        lhi = i ? Vector3::Max(lhi, p) : p;
    }
    // The local ray of the box centre prunes boxes the swept volume cannot reach in time.
    bool found = false;
    // A copy, so that its maxT can shrink during the walk.
    Cast kk = k;
    tree.Walk(
        [&](Vector3 lo, Vector3 hi) {
            // Plain overlap with the local box of the entire sweep, which stays fixed while
            // kk.maxT shrinks.
            return lo.x <= lhi.x && hi.x >= llo.x && lo.y <= lhi.y && hi.y >= llo.y && lo.z <= lhi.z && hi.z >= llo.z;
        },
        [&](const MeshTree::Tri& t) {
            Hit th;
            // Triangles are taken to the world, because an uneven scale would skew the moving box
            // in local space and t would no longer be a distance.
            if (CastTri(kk, toWorld.MultiplyPoint3x4(t.a), toWorld.MultiplyPoint3x4(t.b), toWorld.MultiplyPoint3x4(t.c),
                        th)) {
                if (!found || th.t < h.t) {
                    h = th;
                    found = true;
                    kk.maxT = th.t;  // later triangles only matter when nearer
                }
            }
            return true;
        });
    return found;
}

// The collider's world box for the broad test; a mesh's from its tree, not from every vertex.
void WorldAabb(const Collider& c, D3& lo, D3& hi) {
    if (auto* m = dynamic_cast<const MeshCollider*>(&c)) {
        const MeshTree& tree = m->tree();
        const Matrix4x4& w = m->transform()->localToWorldMatrix();
        Vector3 a = tree.lo(), b = tree.hi();
        // Maps the corners of the tree's root box. The result may be looser than the mesh itself,
        // which is fine for a test that only rejects.
        for (int i = 0; i < 8; ++i) {
            D3 p = w.MultiplyPoint3x4(Vector3(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z));
            lo = i ? D3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)) : p;
            hi = i ? D3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)) : p;
        }
        return;
    }
    Bounds b = c.bounds();
    lo = b.min();
    hi = b.max();
}

bool Eligible(const Collider* c, int mask) {
    if (!c->enabled) return false;
    GameObject* go = c->gameObject();
    if (!go || !go->activeInHierarchy()) return false;
    // Mask 9 accepts layers 0 and 3. The shift is unsigned so that layer 31 works as well.
    return (uint32_t(mask) & (1u << (uint32_t(go->layer()) & 31u))) != 0;
}

// Keeps the buffer sorted by distance holding the nearest `cap` hits seen so far.
void Insert(std::span<RaycastHit> out, int& count, const RaycastHit& h) {
    int cap = int(out.size());
    if (cap == 0) return;
    // In a full buffer a newcomer must be strictly nearer than the last entry, so on a tie the
    // earlier hit stays.
    if (count == cap && out[size_t(cap - 1)].distance <= h.distance) return;
    int i = count < cap ? count++ : cap - 1;
    // Shifts farther hits up by one. With room for three and distances 1, 4, 6, a hit at 2
    // overwrites the 6, moves the 4 up and leaves 1, 2, 4.
    while (i > 0 && out[size_t(i - 1)].distance > h.distance) {
        out[size_t(i)] = out[size_t(i - 1)];
        --i;
    }
    out[size_t(i)] = h;
}

D3 SupportOfBox(const Cast& k, D3 p, D3 dir) {
    D3 r = p;
    // The corner farthest along dir. An axis at right angles to dir takes its positive side, so a
    // contact on a flat face yields one of the face's corners, not its middle.
    for (int i = 0; i < 3; ++i) r = r + k.u[i] * (Dot(k.u[i], dir) >= 0 ? k.h[i] : -k.h[i]);
    return r;
}

}  // namespace

bool Physics::RaycastCollider(const Collider& c, const Ray& ray, float maxDistance, RaycastHit& out) {
    if (!c.transform()) return false;
    // Renormalised in double: a float unit vector is off by 1e-7, which a grazing ray on a sphere
    // turns into 1e-4 m.
    D3 o = ray.origin, d = Unit(ray.direction);
    // Unit gives length 1 or 0, so this only catches a ray without a direction.
    if (Len(d) < 0.5) return false;
    double maxT = maxDistance;
    {
        D3 lo, hi;
        WorldAabb(c, lo, hi);
        // The margin keeps rounding of the bounds, or a collider flat along one axis, from
        // rejecting a ray that the exact test would accept.
        const double pad = 1e-4;
        if (!RayBox(o, D3(1.0 / d.x, 1.0 / d.y, 1.0 / d.z), lo - D3(pad, pad, pad), hi + D3(pad, pad, pad), maxT))
            return false;
    }
    Hit h;
    bool hit = false;
    // A collider of some other type matches no branch and counts as a miss.
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) hit = RayObb(o, d, WorldBox(*b), maxT, h);
    else if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
        D3 cc;
        double r;
        WorldSphere(*s, cc, r);
        hit = RaySphere(o, d, cc, r, maxT, h);
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c))
        hit = RayCapsule(o, d, WorldCapsule(*cap), maxT, h);
    else if (auto* m = dynamic_cast<const MeshCollider*>(&c)) hit = RayMesh(*m, o, d, maxT, h);
    if (!hit) return false;
    // `out` is written only from here on, so a miss leaves the caller's value alone.
    out.point = (o + d * h.t).f();
    out.normal = h.n.f();
    out.distance = float(h.t);
    out.collider = const_cast<Collider*>(&c);
    return true;
}

bool Physics::BoxCastCollider(const Collider& c, Vector3 center, Vector3 halfExtents, Vector3 direction,
                              Quaternion orientation, float maxDistance, RaycastHit& out) {
    if (!c.transform()) return false;
    Cast k;
    k.c = center;
    k.d = Unit(direction);
    if (Len(k.d) < 0.5) return false;
    k.u[0] = orientation * Vector3::right();
    k.u[1] = orientation * Vector3::up();
    k.u[2] = orientation * Vector3::forward();
    for (int i = 0; i < 3; ++i) k.h[i] = std::fabs(double(halfExtents[i]));
    k.maxT = maxDistance;
    {
        // Broad test: the swept box's world box against the collider's.
        D3 lo, hi;
        WorldAabb(c, lo, hi);
        // An infinite length times a zero direction component would be NaN, so the end point uses
        // a finite span.
        double span = std::isfinite(k.maxT) ? k.maxT : 1e7;
        D3 e = k.c + k.d * span;
        for (int i = 0; i < 3; ++i) {
            double ext =
                k.h[0] * std::fabs(k.u[0][i]) + k.h[1] * std::fabs(k.u[1][i]) + k.h[2] * std::fabs(k.u[2][i]) + 1e-4;
            // Compares the range swept along one world axis: from 0 to 10 with ext 1 it is -1 to
            // 11, and a collider starting at 12 is rejected.
            if (std::min(k.c[i], e[i]) - ext > hi[i] || std::max(k.c[i], e[i]) + ext < lo[i]) return false;
        }
    }
    Hit h;
    bool hit = false;
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) hit = CastObb(k, WorldBox(*b), h);
    else if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
        D3 cc;
        double r;
        WorldSphere(*s, cc, r);
        hit = CastSphere(k, cc, r, h);
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) hit = CastCapsule(k, WorldCapsule(*cap), h);
    else if (auto* m = dynamic_cast<const MeshCollider*>(&c)) hit = CastMesh(k, *m, h);
    if (!hit) return false;
    out.distance = float(h.t);
    out.normal = h.n.f();
    out.collider = const_cast<Collider*>(&c);
    // The normal faces the box, so the contact is its farthest corner in the opposite direction.
    // At t = 0 the normal is zero and names no corner, hence the centre.
    out.point = h.t > 0 ? SupportOfBox(k, k.c + k.d * h.t, -h.n).f() : center;
    return true;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    bool found = false;
    float best = maxDistance;
    RaycastHit h;
    for (const Collider* c : Collider::All()) {
        if (!Eligible(c, layerMask)) continue;
        // Passing the best distance as the limit lets farther colliders drop out early, and makes
        // each accepted hit the nearest so far without another comparison.
        if (RaycastCollider(*c, ray, best, h)) {
            hit = h;
            best = h.distance;
            found = true;
        }
    }
    return found;
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask) {
    int count = 0;
    RaycastHit h;
    for (const Collider* c : Collider::All()) {
        if (!Eligible(c, layerMask)) continue;
        // Each collider is tested over the full distance, as farther hits also count while there
        // is room; Insert does the ranking.
        if (RaycastCollider(*c, ray, maxDistance, h)) Insert(results, count, h);
    }
    return count;
}

int Physics::BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, std::span<RaycastHit> results,
                             Quaternion orientation, float maxDistance, int layerMask) {
    int count = 0;
    RaycastHit h;
    for (const Collider* c : Collider::All()) {
        if (!Eligible(c, layerMask)) continue;
        // `h` is reused between colliders, which works because Insert stores a copy.
        if (BoxCastCollider(*c, center, halfExtents, direction, orientation, maxDistance, h)) Insert(results, count, h);
    }
    return count;
}

}  // namespace vantor::engine
