#pragma once
#include <optional>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

class Camera;
class RectTransform;

// Mapping between screen pixels and UI rects. A null camera stands for a screen-space overlay
// canvas, whose world units are screen pixels.
class RectTransformUtility {
public:
    // The world point on the rect's plane under a screen point; none when the camera's ray is
    // parallel to the plane or the rect is missing.
    static std::optional<Vector3> ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                                     const Camera* cam);
    static std::optional<Vector2> ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                                     const Camera* cam);
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* cam);
    static Vector2 WorldToScreenPoint(const Camera* cam, Vector3 worldPoint);
    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine
