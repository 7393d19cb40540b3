/*
 * Supports guided tutorials in two parts. Named elements hash their name to an id when they wake
 * and report enabling and disabling through two static callbacks; GuideElementMgrProxy::Init
 * installs handlers there that keep a map from id to element and pass the news on. Init has to run
 * before the elements are enabled, or they stay out of the map until enabled again. Apart from
 * that, UIHollowedMask draws a rectangle with a hole, which may follow a target, and lets pointer
 * events through the hole.
 */
#include "ui/widgets/UIGuide.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/VertexHelper.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/helpers/Utf16.h"
#include "ui/widgets/UIListView.h"

namespace vantor::ui {

using engine::Ref;
using engine::Vector2;
using engine::Vector3;

namespace {

struct GuideState {
    // These two are raised by the elements and taken over by Init; the element events below are
    // raised by the registry for its own listeners.
    UIGuideElement::Callback enableEvent, disableEvent;
    int dynamicIndex = 0;
    std::function<void(UIGuideElement*)> elementEnableEvent;
    std::function<void(std::string)> elementDisableEvent, panelPostShowEvent, panelPostHideEvent;
    std::map<int32_t, Ref<UIGuideElement>> regionElements;
    std::vector<std::string> regionPanels;  // nothing fills it yet
};
engine::StateSlot<GuideState> guideState;
GuideState& GS() { return guideState.Get("GuideElementMgr"); }

constexpr const char* kDynamicPrefix = "Dynamic UIGuideElement_";
constexpr int kDynamicNames = 100;  // names cycle through 0..100

template <class T>
T* FirstOnOrBelow(engine::GameObject* go) {
    if (T* t = go->GetComponent<T>()) return t;
    return go->GetComponentInChildren<T>();
}

}  // namespace

VANTOR_STATE(kGuideState, "GuideElementMgr", guideState);

// ---- elements ----

int32_t UIGuideElement::NameHash(std::string_view name) {
    // Multiplies by 31 and adds each UTF-16 unit, in unsigned arithmetic so that overflow wraps
    // with a defined result: "ab" gives 97 * 31 + 98 = 3105. Different names can share a hash
    // ("Aa" and "BB" both give 2112) and would then share one registry entry.
    uint32_t h = 0;
    CoreFoundation::ForEachUtf16Unit(name, [&](char16_t u) { h = 31 * h + uint32_t(u); });
    return int32_t(h);
}

const UIGuideElement::Callback& UIGuideElement::EnbaleEvent() { return GS().enableEvent; }
// There is one handler, not a list: setting a new one replaces the old.
void UIGuideElement::set_EnbaleEvent(Callback c) { GS().enableEvent = std::move(c); }
const UIGuideElement::Callback& UIGuideElement::DisableEvent() { return GS().disableEvent; }
void UIGuideElement::set_DisableEvent(Callback c) { GS().disableEvent = std::move(c); }

void UIGuideElement::Awake() {
    // An element without a name stays ineffective and raises neither the enable nor the disable
    // event. The id is fixed here, so changing elementName afterwards does not change it.
    effective_ = false;
    if (!elementName.empty()) {
        elementID_ = NameHash(elementName);
        effective_ = true;
    }
}

void UIGuideElement::OnEnable() {
    if (!effective_) return;
    Callback c = GS().enableEvent;  // a handler may replace it
    if (c) c(this);
}

void UIGuideElement::OnDisable() {
    if (!effective_) return;
    // Copied for the same reason as in OnEnable: the handler may replace the callback while it
    // runs.
    Callback c = GS().disableEvent;
    if (c) c(this);
}

void UIGuideElement::OnPointerClick(engine::PointerEventData&) {
    if (ClickEvent) ClickEvent(this);
}

// Acts as a click from code. A button on the node or below it wins over a list item, which is
// looked for on the node itself only; false means neither was found. The button's handlers are
// invoked directly, without a pointer event, so this call does not itself raise ClickEvent.
bool UIGuideElement::DoClick() {
    if (auto* button = FirstOnOrBelow<engine::Button>(gameObject())) {
        button->onClick.Invoke();
        return true;
    }
    if (auto* cell = gameObject()->GetComponent<UIListViewItem>()) {
        cell->OnItemClickEventHandler();
        return true;
    }
    return false;
}

bool UIGuideElement::DoToogle() {
    auto* toggle = FirstOnOrBelow<engine::Toggle>(gameObject());
    if (!toggle) return false;
    // Only the listeners are told "on"; the toggle's own state is not set here.
    toggle->onValueChanged.Invoke(true);
    return true;
}

// The number the next dynamic element will take, not that of the last one made.
int DynamicUIGuideElement::index() { return GS().dynamicIndex; }

void DynamicUIGuideElement::Awake() {
    GuideState& s = GS();
    // The name must be set before the base Awake, which hashes it and makes the element effective.
    elementName = kDynamicPrefix + std::to_string(s.dynamicIndex);
    // After number 100 the counter returns to 0, so there are 101 names and the 102nd element
    // takes the first name again.
    if (++s.dynamicIndex > kDynamicNames) s.dynamicIndex = 0;
    UIGuideElement::Awake();
}

// ---- the registry ----

std::function<void(UIGuideElement*)>& GuideElementMgrProxy::ElementEnbaleEvent() { return GS().elementEnableEvent; }
// Like its neighbours, this returns the stored function by reference, so assigning to it replaces
// the single listener.
std::function<void(std::string)>& GuideElementMgrProxy::ElementDisableEvent() { return GS().elementDisableEvent; }
std::function<void(std::string)>& GuideElementMgrProxy::PanelPostShowEvent() { return GS().panelPostShowEvent; }
std::function<void(std::string)>& GuideElementMgrProxy::PanelPostHideEvent() { return GS().panelPostHideEvent; }

// Starts an empty registry and takes over both element callbacks. Elements already enabled are not
// added again, and the listeners for the registry's own events stay in place.
void GuideElementMgrProxy::Init() {
    GuideState& s = GS();
    s.regionElements.clear();
    s.enableEvent = [](UIGuideElement* e) { OnElementEnabled(e); };
    s.disableEvent = [](UIGuideElement* e) { OnElementDisabled(e); };
}

void GuideElementMgrProxy::OnElementEnabled(UIGuideElement* element) {
    // The last element enabled under an id takes the entry. It is stored before the listener runs,
    // so the listener can already look it up.
    GS().regionElements[element->elementID()] = Ref<UIGuideElement>(element);
    auto c = GS().elementEnableEvent;
    if (c) c(element);
}

void GuideElementMgrProxy::OnElementDisabled(UIGuideElement* element) {
    GuideState& s = GS();
    // Only while the entry is this element: an older element of the same name (or one whose
    // dynamic name came round again) must not unregister the live one.
    if (auto it = s.regionElements.find(element->elementID());
        it != s.regionElements.end() && (it->second.get() == element || !it->second))
        s.regionElements.erase(it);
    // The name is copied before a dynamic element is destroyed, because the listener is called
    // after that. Dynamic elements last for one showing: disabling destroys them, and the listener
    // gets an empty name in place of the generated one.
    std::string name = element->elementName;
    if (element->IsA<DynamicUIGuideElement>()) {
        CoreFoundation::UObjectHelper::Destroy(element);
        name.clear();
    }
    auto c = s.elementDisableEvent;
    if (c) c(name);
}

bool GuideElementMgrProxy::ElementReady(const std::string& elementName) {
    // Ready means registered, that is, enabled since Init and not disabled since.
    return GetElmenet(UIGuideElement::NameHash(elementName)) != nullptr;
}

bool GuideElementMgrProxy::PanelReady(const std::string& panelName) {
    const auto& panels = GS().regionPanels;
    return std::find(panels.begin(), panels.end(), panelName) != panels.end();
}

UIGuideElement* GuideElementMgrProxy::GetElmenet(int id) {
    auto& map = GS().regionElements;
    auto it = map.find(id);
    // The result can be null for a known id too, when the element behind the reference is gone.
    return it == map.end() ? nullptr : it->second.get();
}

UIGuideElement* GuideElementMgrProxy::GetElmenetByName(const std::string& name) {
    return GetElmenet(UIGuideElement::NameHash(name));
}

UIGuideElement* GuideElementMgrProxy::CreateDynamicElement(engine::RectTransform* rect) {
    if (!rect) throw vantor::ArgumentError("GuideElementMgr.CreateDynamicElement: no rect transform");
    engine::GameObject* go = rect->gameObject();
    // A node that already has a dynamic element gets the same one back, so repeated calls use up
    // no further names.
    if (auto* e = go->GetComponent<DynamicUIGuideElement>()) return e;
    return go->AddComponent<DynamicUIGuideElement>();
}

void GuideElementMgrProxy::DeleteDynamicElement(engine::RectTransform* rect) {
    // Null is ignored here, whereas CreateDynamicElement throws. A node without a dynamic element
    // is harmless too, since the other overload ignores null.
    if (!rect) return;
    DeleteDynamicElement(rect->gameObject()->GetComponent<DynamicUIGuideElement>());
}

void GuideElementMgrProxy::DeleteDynamicElement(DynamicUIGuideElement* element) {
    if (element) CoreFoundation::UObjectHelper::Destroy(element);
}

// Counts ids, so two enabled elements with the same name count once.
size_t GuideElementMgrProxy::elementCount() { return GS().regionElements.size(); }

// ---- the hollowed mask ----

void UIHollowedMask::set_disableGraphic(bool v) {
    disableGraphic_ = v;
    // Marking the vertices dirty has OnPopulateMesh run again; without it the old mesh would stay
    // on screen.
    SetVerticesDirty();
}

void UIHollowedMask::set_hollowedRect(engine::Rect r) {
    // The rectangle's x and y are the centre of the hole, not a corner, and width and height its
    // full size, all in this node's local space. The hit test and the mesh both rely on this.
    hollowedRect_ = r;
    SetVerticesDirty();
}

void UIHollowedMask::set_Position(Vector2 p) {
    hollowedRect_.x = p.x;
    hollowedRect_.y = p.y;
    SetVerticesDirty();
}

void UIHollowedMask::set_Size(Vector2 s) {
    hollowedRect_.width = s.x;
    hollowedRect_.height = s.y;
    SetVerticesDirty();
}

// The common path behind corners and targets: it stores its inputs, takes the corners' bounding
// box in world space, and converts that into a local centre and size. The corners may come in any
// order and number.
void UIHollowedMask::DoFillHollowedByWorldCorners(const std::vector<Vector3>& corners, Vector2 sizeOffset,
                                                  Vector2 positionOffset, bool clearTarget) {
    // Corners given directly end the following of a target; otherwise the next RefreshData would
    // overwrite them.
    if (clearTarget) target_ = Ref<engine::RectTransform>();
    // RefreshData passes this very vector, which needs no copy onto itself.
    if (&corners != &lastWorldCorners_) lastWorldCorners_ = corners;
    sizeOffset_ = sizeOffset;
    positionOffset_ = positionOffset;
    // With no corners the offsets are stored but the hole stays as it was.
    if (lastWorldCorners_.empty()) return;
    Vector2 mn(INFINITY, INFINITY), mx(-INFINITY, -INFINITY);
    for (const Vector3& c : lastWorldCorners_) {
        mn = Vector2(std::min(mn.x, c.x), std::min(mn.y, c.y));
        mx = Vector2(std::max(mx.x, c.x), std::max(mx.y, c.y));
    }
    const Vector3 tl = transform()->InverseTransformPoint(Vector3(mn.x, mx.y, 0));
    const Vector3 br = transform()->InverseTransformPoint(Vector3(mx.x, mn.y, 0));
    // Local corners (-50, 30) and (50, -30) with size offset (10, 10) and position offset (0, 5)
    // give centre (0, 5) and size (110, 70). The size offset is a total, so each side moves out by
    // half of it.
    const Vector2 centre = Vector2((tl.x + br.x) / 2, (tl.y + br.y) / 2) + positionOffset_;
    const Vector2 size = Vector2(br.x - tl.x, tl.y - br.y) + sizeOffset_;
    hollowedRect_ = engine::Rect(centre, size);
    SetVerticesDirty();
}

void UIHollowedMask::FillHollowedByWorldCorners(const std::vector<Vector3>& corners, Vector2 sizeOffset,
                                                Vector2 positionOffset) {
    DoFillHollowedByWorldCorners(corners, sizeOffset, positionOffset, true);
}

void UIHollowedMask::FillHollowedByRectTransform(engine::RectTransform* rect, Vector2 sizeOffset,
                                                 Vector2 positionOffset) {
    if (!rect) throw vantor::ArgumentError("UIHollowedMask.FillHollowedByRectTransform: no rect transform");
    // The target is remembered along with the offsets, so that RefreshData can repeat the
    // calculation when it moves; the false below keeps it from being cleared.
    target_ = Ref<engine::RectTransform>(rect);
    const auto corners = rect->GetWorldCorners();
    DoFillHollowedByWorldCorners(std::vector<Vector3>(corners.begin(), corners.end()), sizeOffset, positionOffset,
                                 false);
}

void UIHollowedMask::FillHollowedByLocalData(Vector2 position, Vector2 size) {
    sizeOffset_ = positionOffset_ = Vector2();
    // Without a target RefreshData does nothing, so the hole set here stays put even while
    // needUpdate is on.
    target_ = Ref<engine::RectTransform>();
    hollowedRect_ = engine::Rect(position, size);
    SetVerticesDirty();
}

void UIHollowedMask::ClearTarget() {
    target_ = Ref<engine::RectTransform>();
    lastWorldCorners_.clear();
    // An empty rectangle means no hole, so the mask takes pointer events over its whole area
    // again.
    hollowedRect_ = engine::Rect();
    sizeOffset_ = positionOffset_ = Vector2();
    SetVerticesDirty();
}

void UIHollowedMask::RefreshData() {
    engine::RectTransform* t = target_.get();
    if (!t) return;
    const auto corners = t->GetWorldCorners();
    lastWorldCorners_.assign(corners.begin(), corners.end());  // keeps its storage frame to frame
    DoFillHollowedByWorldCorners(lastWorldCorners_, sizeOffset_, positionOffset_, false);
}

void UIHollowedMask::Update() {
    // Following a target marks the mesh dirty every frame, even if the target has not moved, so
    // needUpdate costs a rebuild each time.
    if (needUpdate) RefreshData();
}

// True means the mask takes the event and blocks what lies below; false lets it through the hole.
bool UIHollowedMask::IsRaycastLocationValid(Vector2 screenPoint, engine::Camera* eventCamera) {
    if (hollowedRect_.width == 0 && hollowedRect_.height == 0) return true;
    // Without an event camera (an overlay canvas) the screen point is taken in screen space.
    auto local =
        engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform(), screenPoint, eventCamera);
    // A point that cannot be mapped onto the rectangle's plane counts as outside the hole, so the
    // mask blocks it.
    if (!local) return true;
    const float hw = hollowedRect_.width / 2, hh = hollowedRect_.height / 2;
    // The lower edges belong to the hole and the upper ones do not: centred at 0 with width 100,
    // it spans x from -50 up to but not including 50.
    const bool inside = local->x >= hollowedRect_.x - hw && local->x < hollowedRect_.x + hw &&
                        local->y >= hollowedRect_.y - hh && local->y < hollowedRect_.y + hh;
    return !inside;
}

void UIHollowedMask::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    // Only the drawing is switched off; the hit test does not look at this flag, so an invisible
    // mask still blocks and still has its hole.
    if (disableGraphic_) return;
    engine::RectTransform* rt = rectTransform();
    if (!rt) return;
    const Vector2 p = rt->pivot();
    const Vector2 size = rt->rect().size();
    // Local coordinates start at the pivot: a width of 200 runs from -100 to 100 with pivot 0.5,
    // and from 0 to 200 with pivot 0.
    const float left = -p.x * size.x, bottom = -p.y * size.y, right = (1 - p.x) * size.x, top = (1 - p.y) * size.y;
    const float hl = hollowedRect_.x - hollowedRect_.width / 2, hr = hollowedRect_.x + hollowedRect_.width / 2;
    const float hb = hollowedRect_.y - hollowedRect_.height / 2, ht = hollowedRect_.y + hollowedRect_.height / 2;
    const engine::Color32 c = engine::Color32(color());
    // Points 0 to 3 are the outer corners and 4 to 7 the hole's, both in the order top left,
    // bottom left, bottom right, top right. The triangle table depends on this order.
    const Vector3 points[8] = {{left, top, 0}, {left, bottom, 0}, {right, bottom, 0}, {right, top, 0},
                               {hl, ht, 0},    {hl, hb, 0},       {hr, hb, 0},        {hr, ht, 0}};
    for (const Vector3& v : points) vh.AddVert(v, c, Vector2());
    // Two triangles fill each side between the outer edge and the hole, for example {3, 7, 0} and
    // {0, 7, 4} along the top. With the hole inside the rectangle all eight wind clockwise, and
    // none covers the hole.
    static constexpr int tris[8][3] = {{0, 7, 4}, {0, 4, 5}, {1, 0, 5}, {1, 5, 6},
                                       {2, 1, 6}, {2, 6, 7}, {3, 2, 7}, {3, 7, 0}};
    for (const auto& t : tris) vh.AddTriangle(t[0], t[1], t[2]);
}

// ---- script names ----

VANTOR_DEFINE_TYPE(UIGuideElement, "UIGuideElement")
void UIGuideElement::Bind(engine::ClassBuilder<UIGuideElement>& b) {
    using G = UIGuideElement;
    b.Field("elementName", &G::elementName)
        .Property("ElementID", &G::elementID)
        .Property("ElementName", [](G& g) { return g.elementName; })
        .Property("Effective", &G::effective)
        .Field("ClickEvent", &G::ClickEvent, engine::PropNone)
        .StaticProperty<Callback>(
            "EnbaleEvent", [] { return EnbaleEvent(); }, [](Callback c) { set_EnbaleEvent(std::move(c)); })
        .StaticProperty<Callback>(
            "DisableEvent", [] { return DisableEvent(); }, [](Callback c) { set_DisableEvent(std::move(c)); })
        .Method("OnPointerClick",
                [](G& g, std::shared_ptr<engine::PointerEventData> e) {
                    // Scripts can pass no event; the C++ method takes a reference, so a null one
                    // is dropped here.
                    if (e) g.OnPointerClick(*e);
                })
        .Method("DoClick", &G::DoClick)
        .Method("DoToogle", &G::DoToogle);
}

VANTOR_DEFINE_TYPE(DynamicUIGuideElement, "DynamicUIGuideElement")
void DynamicUIGuideElement::Bind(engine::ClassBuilder<DynamicUIGuideElement>& b) {
    b.StaticProperty<int>("index", [] { return index(); });
}

VANTOR_DEFINE_STATIC_LIBRARY(GuideElementMgrProxy, "GuideElementMgr")
void GuideElementMgrProxy::Bind(engine::ClassBuilder<void>& b) {
    using ElementFn = std::function<void(UIGuideElement*)>;
    using NameFn = std::function<void(std::string)>;
    // DeleteDynamicElement is registered twice, once per argument type. The event properties hand
    // over whole functions, so a script that assigns one replaces the previous listener.
    b.StaticMethod("Init", [] { Init(); })
        .StaticMethod("ElementReady", [](const std::string& n) { return ElementReady(n); })
        .StaticMethod("PanelReady", [](const std::string& n) { return PanelReady(n); })
        .StaticMethod("GetElmenet", [](int id) { return GetElmenet(id); })
        .StaticMethod("GetElmenetByName", [](const std::string& n) { return GetElmenetByName(n); })
        .StaticMethod("CreateDynamicElement", [](engine::RectTransform* r) { return CreateDynamicElement(r); })
        .StaticMethod("DeleteDynamicElement", [](DynamicUIGuideElement* e) { DeleteDynamicElement(e); })
        .StaticMethod("DeleteDynamicElement", [](engine::RectTransform* r) { DeleteDynamicElement(r); })
        .StaticProperty<ElementFn>(
            "ElementEnbaleEvent", [] { return ElementEnbaleEvent(); },
            [](ElementFn f) { ElementEnbaleEvent() = std::move(f); })
        .StaticProperty<NameFn>(
            "ElementDisableEvent", [] { return ElementDisableEvent(); },
            [](NameFn f) { ElementDisableEvent() = std::move(f); })
        .StaticProperty<NameFn>(
            "PanelPostShowEvent", [] { return PanelPostShowEvent(); },
            [](NameFn f) { PanelPostShowEvent() = std::move(f); })
        .StaticProperty<NameFn>(
            "PanelPostHideEvent", [] { return PanelPostHideEvent(); },
            [](NameFn f) { PanelPostHideEvent() = std::move(f); });
}

VANTOR_DEFINE_TYPE(UIHollowedMask, "UIHollowedMask")
void UIHollowedMask::Bind(engine::ClassBuilder<UIHollowedMask>& b) {
    using M = UIHollowedMask;
    // needUpdate can be a plain field because Update reads it every frame; the hole's properties
    // go through setters, since the mesh must be marked dirty.
    b.Field("needUpdate", &M::needUpdate)
        .Property("disableGraphic", &M::disableGraphic, &M::set_disableGraphic, engine::PropSerialized)
        .Property("HollowedRect", &M::hollowedRect, &M::set_hollowedRect)
        .Property("Position", &M::Position, &M::set_Position)
        .Property("Size", &M::Size, &M::set_Size)
        .Method("FillHollowedByLocalData", &M::FillHollowedByLocalData)
        .Method("FillHollowedByWorldCorners", &M::FillHollowedByWorldCorners)
        .Method("DoFillHollowedByWorldCorners", &M::DoFillHollowedByWorldCorners)
        .Method("FillHollowedByRectTransform", &M::FillHollowedByRectTransform)
        .Method("ClearTarget", &M::ClearTarget)
        .Method("RefreshData", &M::RefreshData)
        .Method("IsRaycastLocationValid",
                [](M& m, Vector2 p, engine::Camera* cam) { return m.IsRaycastLocationValid(p, cam); });
}

}  // namespace vantor::ui
