#pragma once
#include <memory>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

namespace vantor::engine {

class BaseRaycaster;
class EventSystem;

// What a raycast hit: the node, the raycaster that found it, its place in the topmost-first order
// (root canvas sorting order, then depth: the drawing order within the canvas) and the screen point.
struct RaycastResult {
    Ref<GameObject> gameObject;
    Ref<BaseRaycaster> module;
    int sortingOrder = 0;
    int depth = 0;
    int index = 0;  // place in the list it came in
    Vector2 screenPosition;
    Vector3 worldPosition;
    bool isValid() const { return bool(gameObject) && bool(module); }
    void Clear() { *this = RaycastResult{}; }
};

// The data an event carries to its handlers. `used` stops nothing on its own: handlers that care
// check it.
class BaseEventData : public std::enable_shared_from_this<BaseEventData> {
    VANTOR_SYSTEM_TYPE(BaseEventData)
public:
    virtual ~BaseEventData() = default;
    virtual const TypeInfo& DynamicType() const { return StaticType(); }
    bool used = false;
    void Use() { used = true; }
    void Reset() { used = false; }
    Ref<EventSystem> eventSystem;
    GameObject* selectedObject() const;
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// One pointer (a finger or a mouse button) as the input module tracks it from frame to frame.
class PointerEventData final : public BaseEventData {
    VANTOR_SYSTEM_TYPE(PointerEventData)
public:
    const TypeInfo& DynamicType() const override { return StaticType(); }
    int pointerId = 0;  // a finger id, or -1 / -2 / -3 for the mouse's left / right / middle button
    Vector2 position;
    Vector2 delta;  // since the previous frame
    Vector2 pressPosition;
    PointerButton button = PointerButton::Left;
    Ref<GameObject> pointerEnter;  // the node the pointer is over
    Ref<GameObject> pointerPress;  // the node that took the press (down, else click handler)
    Ref<GameObject> rawPointerPress;  // the node hit at the press, handler or not
    Ref<GameObject> lastPress;
    Ref<GameObject> pointerDrag;  // the drag handler found at the press
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<Camera> pressEventCamera() const;
    Ref<Camera> enterEventCamera() const;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0;  // unscaled time of the last press
    Vector2 scrollDelta;
    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0; }
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::PointerButton, "PointerEventData.InputButton",
                 {{"Left", vantor::engine::PointerButton::Left},
                  {"Right", vantor::engine::PointerButton::Right},
                  {"Middle", vantor::engine::PointerButton::Middle}})
