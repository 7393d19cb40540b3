#pragma once

namespace vantor::engine {

// Pointer messages on 3D colliders: each frame, after input, a ray from the main camera through
// the mouse (or the first touch, which takes its place) finds the nearest collider; its node's
// behaviours get "OnMouseDown" on a press over it, "OnMouseOver" every frame the pointer is over it,
// and the node that took the press gets "OnMouseUp" on the release, wherever the pointer is then.
class ColliderMouse {
public:
    static void RunFrame();
};

}  // namespace vantor::engine
