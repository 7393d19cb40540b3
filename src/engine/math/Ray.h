#pragma once
#include "engine/math/Vector3.h"

namespace vantor::engine {

// Half-line from origin along a unit direction (the constructor normalises; a zero direction stays zero).
struct Ray {
    Vector3 origin;
    Vector3 direction;

    constexpr Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    void set_direction(Vector3 d) { direction = d.normalized(); }
};

}  // namespace vantor::engine
