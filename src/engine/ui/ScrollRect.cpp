/*
 * Scrolls by writing the content's anchored position, driven by drags, the wheel, a normalized
 * position or the spring and inertia in LateUpdate. UpdateBounds caches the view's and the
 * content's rectangles in the view's space, and CalculateOffset reads only these caches, so they
 * must be fresh before it is called. OnBeginDrag stores the start that OnDrag measures from.
 * LateUpdate derives the velocity from the movement since the previous snapshot, and fires
 * onValueChanged when the position or bounds differ from it.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/runtime/Time.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransformUtility.h"

namespace vantor::engine {

RectTransform* ScrollRect::viewRect() const {
    if (viewport) return viewport.get();
    // The cast gives null when the node's transform is not a RectTransform; UpdateBounds then
    // leaves both rectangles empty.
    return dynamic_cast<RectTransform*>(transform());
}

// Without a snapshot the next LateUpdate takes one silently, so enabling alone does not fire
// onValueChanged.
void ScrollRect::OnEnable() { hasPrev_ = false; }

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity = Vector2();
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = viewRect();
    RectTransform* c = content.get();
    viewBounds_ = view ? view->rect() : Rect();
    if (!view || !c) {
        contentBounds_ = Rect();
        return;
    }
    // The content's corners in the view's space.
    Vector2 mn(INFINITY, INFINITY), mx(-INFINITY, -INFINITY);
    // Taking the minimum and maximum over all four corners gives an axis-aligned box, which also
    // covers content that is rotated or scaled against the view.
    for (const Vector3& w : c->GetWorldCorners()) {
        Vector3 l = view->InverseTransformPoint(w);
        mn = Vector2(std::min(mn.x, l.x), std::min(mn.y, l.y));
        mx = Vector2(std::max(mx.x, l.x), std::max(mx.y, l.y));
    }
    // Content smaller than the view counts as the view's size, grown around its pivot.
    Vector2 size = mx - mn, pos = mn;
    Vector2 excess = viewBounds_.size() - size;
    Vector2 pivot = c->pivot();
    // For example, content 60 wide with pivot 0.5 in a view 100 wide has an excess of 40: its left
    // edge moves 20 to the left and its width becomes 100.
    if (excess.x > 0) {
        pos.x -= excess.x * pivot.x;
        size.x = viewBounds_.width;
    }
    if (excess.y > 0) {
        pos.y -= excess.y * pivot.y;
        size.y = viewBounds_.height;
    }
    contentBounds_ = Rect(pos.x, pos.y, size.x, size.y);
}

// Returns the correction that brings the content back to the view's edge once it has moved by
// delta, or zero where it still covers the view. With a view of 0 to 100 and content of 0 to 300,
// a delta.x of 20 leaves a gap of 20 on the left, so offset.x is -20.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    Vector2 mn = contentBounds_.min() + delta, mx = contentBounds_.max() + delta;
    Vector2 vmn = viewBounds_.min(), vmx = viewBounds_.max();
    if (horizontal) {
        // UpdateBounds makes the content at least as large as the view, so a gap can open on one
        // side at a time and the else branch is enough.
        if (mn.x > vmn.x) offset.x = vmn.x - mn.x;
        else if (mx.x < vmx.x) offset.x = vmx.x - mx.x;
    }
    if (vertical) {
        if (mx.y < vmx.y) offset.y = vmx.y - mx.y;
        else if (mn.y > vmn.y) offset.y = vmn.y - mn.y;
    }
    return offset;
}

// Shrinks an overshoot so that it grows ever more slowly and stays below viewSize, keeping the
// sign of over. An overshoot of 100 in a view of 100 gives (1 - 1 / 1.55) * 100, about 35.5.
float ScrollRect::RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * Mathf::Sign(over);
}

// Drag, wheel and per-frame movement all end here, while SetNormalizedPosition writes the content
// directly. The bounds are measured again after a real move, so the caches match the new position.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 cur = c->anchoredPosition();
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;  // a bad setting moves nothing
    // A locked axis keeps its current value, whatever the caller worked out for it.
    if (!horizontal) position.x = cur.x;
    if (!vertical) position.y = cur.y;
    if (position != cur) {
        c->set_anchoredPosition(position);
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    // Pressing stops content that is still coasting, even if no drag follows.
    velocity = Vector2();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !content) return;
    UpdateBounds();
    auto local =
        RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera().get());
    pointerStartLocalCursor_ = local ? *local : Vector2();
    contentStartPosition_ = content->anchoredPosition();
    // While this is set, LateUpdate neither springs nor coasts, so it does not work against the
    // pointer.
    dragging_ = true;
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    // The velocity is kept, and LateUpdate carries the content on with it from here.
    dragging_ = false;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != PointerButton::Left || !isActiveAndEnabled() || !content) return;
    auto local =
        RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera().get());
    if (!local) return;
    UpdateBounds();
    // Measured from the start of the drag and not from the last event, so edge corrections and
    // rubber resistance do not add up from one event to the next.
    Vector2 position = contentStartPosition_ + (*local - pointerStartLocalCursor_);
    // The cached bounds belong to the content's current position, so the offset is asked for the
    // difference from there.
    Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    // The position now sits exactly at the edge, and elastic movement gives part of the overshoot
    // back. Pulled 50 past the left edge of a view 100 wide, offset.x is -50 and RubberDelta about
    // -21.6, so the content ends 21.6 past the edge.
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    UpdateBounds();
    Vector2 delta = e.scrollDelta;
    delta.y *= -1;  // the wheel up moves the content down
    // When a single axis scrolls, the larger wheel component drives it, so a sideways wheel also
    // moves a vertical list.
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
    // Only clamped movement is cut off here; elastic content may pass the edge and is pulled back
    // by LateUpdate.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    UpdateBounds();
    float dt = Time::unscaledDeltaTime();
    // A zero delta asks how far the content is out of bounds where it stands now.
    Vector2 offset = CalculateOffset(Vector2());
    if (!dragging_ && (offset != Vector2() || velocity != Vector2()) && dt > 0) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& v = axis == 0 ? velocity.x : velocity.y;
            float& p = axis == 0 ? position.x : position.y;
            float off = axis == 0 ? offset.x : offset.y;
            // The spring works per axis and takes precedence over inertia. SmoothDamp continues
            // from the current velocity, so a released drag runs into the spring without a jump,
            // and speeds below 1 unit per second are cut to zero to let it settle.
            if (movementType == MovementType::Elastic && off != 0) {
                float speed = v;
                p = Mathf::SmoothDamp(p, p + off, speed, elasticity, INFINITY, dt);
                if (std::fabs(speed) < 1) speed = 0;
                v = speed;
            } else if (inertia) {
                // Raising the rate to the power of dt makes the slowdown independent of the frame
                // rate: 0.135 leaves about 0.37 of the velocity after half a second, in however
                // many frames. The clamp keeps a setting above 1 from speeding the content up.
                v *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
                if (!(std::fabs(v) >= 1)) v = 0;  // slow, or not a number
                p += v * dt;
            } else {
                v = 0;
            }
        }
        // The step is corrected before it is written, so coasting stops at the edge instead of
        // passing it.
        if (movementType == MovementType::Clamped) {
            offset = CalculateOffset(position - c->anchoredPosition());
            position += offset;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0) {
        // Uses the movement the content really made, after resistance and clamping. Blending by dt
        // * 10 smooths out jerks: at 0.02 s a frame, the velocity moves a fifth of the way to the
        // new value. This must come before UpdatePrevData overwrites prevPosition_.
        Vector2 newVelocity = (c->anchoredPosition() - prevPosition_) * (1 / dt);
        velocity = Vector2::Lerp(velocity, newVelocity, dt * 10);
    }
    if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
        c->anchoredPosition() != prevPosition_) {
        bool first = !hasPrev_;
        // The snapshot is taken before the listeners run, so content moved by a listener counts as
        // a change in the next frame.
        UpdatePrevData();
        if (!first) onValueChanged.Invoke(normalizedPosition());
    }
}

void ScrollRect::UpdatePrevData() {
    prevPosition_ = content ? content->anchoredPosition() : Vector2();
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    hasPrev_ = true;
}

Vector2 ScrollRect::normalizedPosition() {
    UpdateBounds();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        float cmin = axis == 0 ? contentBounds_.xMin() : contentBounds_.yMin();
        float csize = axis == 0 ? contentBounds_.width : contentBounds_.height;
        float vmin = axis == 0 ? viewBounds_.xMin() : viewBounds_.yMin();
        float vsize = axis == 0 ? viewBounds_.width : viewBounds_.height;
        float v;
        // With nothing hidden there is no range to divide by, so the result is just one end or the
        // other. Otherwise, a view starting at 0 and 100 wide over content starting at -50 and 300
        // wide gives 50 / 200 = 0.25.
        if (csize <= vsize) v = vmin > cmin ? 1.0f : 0.0f;
        else v = (vmin - cmin) / (csize - vsize);
        (axis == 0 ? out.x : out.y) = v;
    }
    return out;
}

// The inverse of normalizedPosition for one axis. The value is not limited to 0..1, so one outside
// that range puts the content past its edge.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = content.get();
    if (!c || (axis != 0 && axis != 1) || !std::isfinite(value)) return;
    UpdateBounds();
    float csize = axis == 0 ? contentBounds_.width : contentBounds_.height;
    float vsize = axis == 0 ? viewBounds_.width : viewBounds_.height;
    float cmin = axis == 0 ? contentBounds_.xMin() : contentBounds_.yMin();
    float vmin = axis == 0 ? viewBounds_.xMin() : viewBounds_.yMin();
    // Zero when the content fits, since UpdateBounds has grown it to the view's size; each value
    // then just aligns the content with the view.
    float hidden = csize - vsize;
    float wantedMin = vmin - value * hidden;
    float shift = wantedMin - cmin;
    // Writing back a value that was just read changes nothing and leaves the velocity alone.
    if (std::fabs(shift) <= 0.01f) return;
    Vector2 p = c->anchoredPosition();
    (axis == 0 ? p.x : p.y) += shift;
    c->set_anchoredPosition(p);
    // Only the axis that was set stops; the other one coasts on.
    velocity = axis == 0 ? Vector2(0, velocity.y) : Vector2(velocity.x, 0);
    UpdateBounds();
}

void ScrollRect::set_normalizedPosition(Vector2 v) {
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

VANTOR_DEFINE_TYPE(ScrollRect, "ScrollRect")
void ScrollRect::Bind(ClassBuilder<ScrollRect>& b) {
    b.Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("velocity", &ScrollRect::velocity, PropNone)
        .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::set_normalizedPosition)
        .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                  [](ScrollRect& s, float v) { s.SetNormalizedPosition(v, 0); })
        .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                  [](ScrollRect& s, float v) { s.SetNormalizedPosition(v, 1); })
        .Property("dragging", &ScrollRect::dragging)
        .Method("StopMovement", &ScrollRect::StopMovement)
        .Event(
            "onValueChanged", [](ScrollRect& s, const CallablePtr& f) { s.onValueChanged.AddScript(f); },
            [](ScrollRect& s, const CallablePtr& f) { s.onValueChanged.RemoveScript(f); })
        .Method("OnBeginDrag",
                [](ScrollRect& s, std::shared_ptr<PointerEventData> e) {
                    // The handlers take a reference, so a null event from a script is dropped here
                    // and in the bindings below.
                    if (e) s.OnBeginDrag(*e);
                })
        .Method("OnDrag",
                [](ScrollRect& s, std::shared_ptr<PointerEventData> e) {
                    if (e) s.OnDrag(*e);
                })
        .Method("OnEndDrag",
                [](ScrollRect& s, std::shared_ptr<PointerEventData> e) {
                    if (e) s.OnEndDrag(*e);
                })
        .Method("OnScroll", [](ScrollRect& s, std::shared_ptr<PointerEventData> e) {
            if (e) s.OnScroll(*e);
        });
}

}  // namespace vantor::engine
