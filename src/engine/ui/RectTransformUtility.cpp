/*
 * Turns screen points into points on a UI rect's plane by casting a ray and intersecting the two.
 * The rect queries build on each other: the containment test asks for the local point, which in
 * turn asks for the world point, so a miss travels up the chain as an empty optional. No state is
 * kept between calls, and Bind offers the same functions to scripts.
 */
#include "engine/ui/RectTransformUtility.h"

#include "engine/math/Plane.h"
#include "engine/math/Ray.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

std::optional<Vector3> RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 sp,
                                                                                const Camera* cam) {
    if (!rect) return std::nullopt;
    rect->EnsureLayout();  // a node moved since the last pass is where it was put
    // Without a camera the pixel itself is the ray's origin in x and y. It starts at z = -100, so
    // that a rect near z = 0 lies ahead of it.
    Ray ray = cam ? cam->ScreenPointToRay(Vector3(sp.x, sp.y, 0)) : Ray(Vector3(sp.x, sp.y, -100), Vector3::forward());
    // The plane passes through the rect's position and turns with its rotation, so a tilted rect
    // is hit on its own surface.
    Plane plane(rect->rotation() * Vector3::back(), rect->position());
    float enter = 0;
    if (!plane.Raycast(ray, enter)) return std::nullopt;
    return ray.GetPoint(enter);
}

std::optional<Vector2> RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 sp,
                                                                                const Camera* cam) {
    auto w = ScreenPointToWorldPointInRectangle(rect, sp, cam);
    if (!w) return std::nullopt;
    // The point lies on the rect's plane, where local z is about zero, so dropping z loses
    // nothing.
    Vector3 l = rect->InverseTransformPoint(*w);
    return Vector2(l.x, l.y);
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 sp, const Camera* cam) {
    auto l = ScreenPointToLocalPointInRectangle(rect, sp, cam);
    // Both sides are relative to the pivot: a 100 x 100 rect with pivot (0.5, 0.5) spans -50 to
    // 50, so local (30, -20) is inside.
    return l && rect->rect().Contains(*l);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, Vector3 w) {
    if (!cam) return {w.x, w.y};
    Vector3 s = cam->WorldToScreenPoint(w);
    return {s.x, s.y};
}

VANTOR_DEFINE_STATIC_LIBRARY(RectTransformUtility, "RectTransformUtility")
void RectTransformUtility::Bind(ClassBuilder<void>& b) {
    // Scripts get the point, or nil when the screen point misses the rect's plane.
    b.StaticMethod("ScreenPointToLocalPointInRectangle",
                   [](RectTransform* rect, Vector2 sp, Camera* cam) -> Variant {
                       auto p = ScreenPointToLocalPointInRectangle(rect, sp, cam);
                       return p ? Variant(*p) : Variant();
                   })
        .StaticMethod("ScreenPointToWorldPointInRectangle",
                      [](RectTransform* rect, Vector2 sp, Camera* cam) -> Variant {
                          auto p = ScreenPointToWorldPointInRectangle(rect, sp, cam);
                          return p ? Variant(*p) : Variant();
                      })
        .StaticMethod(
            "RectangleContainsScreenPoint",
            [](RectTransform* rect, Vector2 sp, Camera* cam) { return RectangleContainsScreenPoint(rect, sp, cam); })
        .StaticMethod("WorldToScreenPoint", [](Camera* cam, Vector3 w) { return WorldToScreenPoint(cam, w); });
}

}  // namespace vantor::engine
