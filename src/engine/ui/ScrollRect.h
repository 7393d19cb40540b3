#pragma once
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace vantor::engine {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

// Moves its content inside a viewport by dragging and scrolling. Out of bounds the content is free
// (unrestricted), springs back (elastic, pulled with rubber-band resistance while dragged) or
// stops at the edge (clamped). A released drag keeps moving with its velocity, decelerating; all
// of it on unscaled time in the after-frame step (LateUpdate).
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
    VANTOR_OBJECT(ScrollRect, Behaviour)
public:
    ScrollRect() = default;
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // none: the scroll rect's own rect
    bool horizontal = true, vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  // seconds the spring takes, about
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    float scrollSensitivity = 1;
    Vector2 velocity;
    UIEvent<Vector2> onValueChanged;

    // 0..1 per axis: 0 shows the content's left (bottom) edge, 1 its right (top) one.
    Vector2 normalizedPosition();
    void set_normalizedPosition(Vector2 v);
    float horizontalNormalizedPosition() { return normalizedPosition().x; }
    float verticalNormalizedPosition() { return normalizedPosition().y; }
    void SetNormalizedPosition(float value, int axis);
    void StopMovement() { velocity = Vector2(); }
    bool dragging() const { return dragging_; }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

    // Content bounds in the viewport's space (min, max), after the content is at least as large as the view.
    Rect contentBounds() {
        UpdateBounds();
        return contentBounds_;
    }
    Rect viewBounds() {
        UpdateBounds();
        return viewBounds_;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    virtual void SetContentAnchoredPosition(Vector2 position);

private:
    RectTransform* viewRect() const;
    void UpdateBounds();
    Vector2 CalculateOffset(Vector2 delta) const;
    static float RubberDelta(float overStretching, float viewSize);
    void UpdatePrevData();

    bool dragging_ = false;
    Vector2 pointerStartLocalCursor_, contentStartPosition_;
    Rect viewBounds_, contentBounds_, prevViewBounds_, prevContentBounds_;
    Vector2 prevPosition_;
    bool hasPrev_ = false;
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::MovementType, "ScrollRect.MovementType",
                 {{"Unrestricted", vantor::engine::MovementType::Unrestricted},
                  {"Elastic", vantor::engine::MovementType::Elastic},
                  {"Clamped", vantor::engine::MovementType::Clamped}})
