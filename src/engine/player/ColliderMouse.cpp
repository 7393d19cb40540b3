/*
 * Turns the first touch, or mouse button 0 when there is no touch, into messages for the object
 * under the pointer. RunFrame casts a ray from the main camera and sends OnMouseDown, OnMouseOver
 * and OnMouseUp in that order, remembering the pressed object between frames.
 */
#include "engine/player/ColliderMouse.h"

#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Input.h"
#include "engine/scene/GameObject.h"

namespace vantor::engine {

namespace {
struct ColliderMouseState {
    Ref<GameObject> pressed;  // the node that took the press, until the release
};
StateSlot<ColliderMouseState> colliderMouseState;
ColliderMouseState& MouseS() { return colliderMouseState.Get("ColliderMouse"); }
}  // namespace

VANTOR_STATE(kColliderMouseState, "ColliderMouse", colliderMouseState);

void ColliderMouse::RunFrame() {
    bool down = false, up = false, present = false;
    Vector2 at;
    if (Input::touchCount() > 0) {
        const Touch& t = Input::GetTouch(0);
        at = t.position;
        present = true;
        down = t.phase == TouchPhase::Began;
        up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    } else if (Input::mousePresent()) {
        Vector3 m = Input::mousePosition();
        at = Vector2(m.x, m.y);
        present = true;
        down = Input::GetMouseButtonDown(0);
        up = Input::GetMouseButtonUp(0);
    }
    ColliderMouseState& s = MouseS();
    GameObject* hit = nullptr;
    if (present)
        if (Camera* cam = Camera::main()) {
            RaycastHit h;
            if (Physics::Raycast(cam->ScreenPointToRay(Vector3(at.x, at.y, 0)), h)) hit = h.gameObject();
        }
    if (down && hit) {
        s.pressed = Ref<GameObject>(hit);
        hit->SendMessage("OnMouseDown");
    }
    // Sent on each frame with a hit, including the one of the press.
    if (hit) hit->SendMessage("OnMouseOver");
    if (up) {
        // The release goes to the object that took the press, even if the pointer has since left
        // it; without one, nothing is sent.
        if (GameObject* p = s.pressed.get()) p->SendMessage("OnMouseUp");
        s.pressed = {};
    }
}

}  // namespace vantor::engine
