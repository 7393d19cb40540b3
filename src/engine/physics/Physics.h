#pragma once
#include <limits>
#include <span>

#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

class Collider;
class GameObject;
class Transform;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;  // the surface normal at the point, facing the query
    float distance = 0;  // along the ray or the cast, from its start
    Collider* collider = nullptr;
    GameObject* gameObject() const;
    Transform* transform() const;
};

// Queries over every enabled collider on an active node whose layer is in the mask
// (bit `1 << (layer & 31)`). Rays that start inside a box, sphere or capsule do not hit it; mesh
// triangles are hit from either side. Each collider gives at most one hit, its nearest. Nothing
// here allocates.
class Physics {
public:
    static constexpr int AllLayers = -1;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = AllLayers);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity, int layerMask = AllLayers);
    // The nearest hits first, as many as `results` holds; answers how many were written.
    static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = Infinity,
                               int layerMask = AllLayers);
    // A box of `halfExtents` turned by `orientation` swept from `center` along `direction`: each
    // collider's first contact, nearest first. A collider the box overlaps at the start reports
    // distance 0 and the box centre.
    static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, std::span<RaycastHit> results,
                               Quaternion orientation = Quaternion::identity(), float maxDistance = Infinity,
                               int layerMask = AllLayers);

    // Whether a single collider is hit (the same tests as above, mask and state not checked).
    static bool RaycastCollider(const Collider& c, const Ray& ray, float maxDistance, RaycastHit& hit);
    static bool BoxCastCollider(const Collider& c, Vector3 center, Vector3 halfExtents, Vector3 direction,
                                Quaternion orientation, float maxDistance, RaycastHit& hit);
};

}  // namespace vantor::engine
