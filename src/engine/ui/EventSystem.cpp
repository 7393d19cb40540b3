/*
 * Turns the frame's touches, mouse buttons and submit key into calls on handler components, and
 * decides which graphic lies under a pointer. The current event system's Update runs the input
 * module on its node; the module fills one record per pointer, asks RaycastAll for the topmost
 * hit, and passes the record through the press, move and drag steps in that order. Press, hover
 * and drag state live in that record between frames, so each step relies on what earlier ones left
 * there. Raycasters and event systems enter a shared state on enable and leave it on disable.
 * Handlers run in the middle of these steps and may destroy nodes, which is why nodes are kept as
 * Ref handles and tested again after calls.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <type_traits>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace vantor::engine {

bool RaycastResult::isValid() const { return bool(gameObject) && bool(module); }

namespace {

struct EventSystemState {
    std::vector<EventSystem*> systems;  // enabled, in the order they were enabled
    // Each is listed once, in enabling order. That order does not decide what lies on top;
    // SortResults does.
    std::vector<BaseRaycaster*> raycasters;
};

StateSlot<EventSystemState> eventSystemState;
EventSystemState& EventSystemS() { return eventSystemState.Get("EventSystem"); }

// Erasing keeps the order of the rest, which matters for the event systems, where the last entry
// is the current one. An x that is not listed changes nothing.
template <class T>
void Unlist(std::vector<T*>& l, T* x) {
    auto it = std::find(l.begin(), l.end(), x);
    if (it != l.end()) l.erase(it);
}

// Mouse buttons are pointers -1, -2 and -3.
constexpr int kMouseId[3] = {-1, -2, -3};

// GetComponent<T> for a final T: no type can derive from it, so the first component whose type is
// T's own record, one comparison each instead of a walk up every component's chain (every frame).
template <class T>
T* FirstOfFinal(const GameObject* go) {
    // The exact comparison of type records below would miss a derived component, so T has to be
    // final.
    static_assert(std::is_final_v<T>);
    const TypeInfo* type = &T::StaticType();
    for (Component* c : go->components())
        if (&c->GetType() == type) return static_cast<T*>(c);
    return nullptr;
}

}  // namespace

VANTOR_STATE(kEventSystemState, "EventSystem", eventSystemState);

// ---- event data ----

GameObject* BaseEventData::selectedObject() const {
    return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

// The press raycast is copied when a press starts and is not cleared on release, so this goes on
// answering for the last press. Null when the press hit nothing, and also for a screen-space
// canvas, which has no event camera.
Ref<Camera> PointerEventData::pressEventCamera() const {
    BaseRaycaster* m = pointerPressRaycast.module.get();
    return Ref<Camera>(m ? m->eventCamera() : nullptr);
}

Ref<Camera> PointerEventData::enterEventCamera() const {
    BaseRaycaster* m = pointerCurrentRaycast.module.get();
    return Ref<Camera>(m ? m->eventCamera() : nullptr);
}

// A component whose destruction has been requested drops out at once, even while it is still
// listed on its node. One that is not a Behaviour has no enabled state to ask for, so its node's
// activity decides.
bool ExecuteEvents::IsLive(const Component* c) {
    if (!c || c->destroyRequested()) return false;
    if (auto* b = dynamic_cast<const Behaviour*>(c)) return b->isActiveAndEnabled();
    return c->gameObject() && c->gameObject()->activeInHierarchy();
}

// Execute calls this inside Lifecycle::Guarded, so data of the wrong kind ends in the log and the
// handler's own method is not entered.
PointerEventData& ExecuteEvents::Pointer(BaseEventData& d) {
    if (auto* p = dynamic_cast<PointerEventData*>(&d)) return *p;
    throw ArgumentError("a pointer event needs pointer event data");
}

// ---- raycasters ----

void BaseRaycaster::OnEnable() {
    // A raycaster listed twice would add each of its hits twice.
    auto& l = EventSystemS().raycasters;
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void BaseRaycaster::OnDisable() { Unlist(EventSystemS().raycasters, static_cast<BaseRaycaster*>(this)); }

Canvas* GraphicRaycaster::canvas() const { return gameObject()->GetComponent<Canvas>(); }

// A null result makes RectHolds compare corners directly in screen coordinates. A world-space
// canvas uses its own camera and falls back to the main one, which may be null too.
Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    if (!c) return nullptr;
    // Headless, a camera canvas lies on the screen like an overlay one.
    if (c->renderMode != RenderMode::WorldSpace) return nullptr;
    return c->worldCamera ? c->worldCamera.get() : Camera::main();
}

// Taken from the root canvas, so a nested canvas sorts together with the root it belongs to.
int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    return c ? c->rootCanvas()->sortingOrder : 0;
}

// The root's position in Canvas::allCanvases(), where a higher number counts as nearer the top. A
// root that is not in the list gets the list's size, above all listed ones.
int GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    if (!c) return 0;
    const Canvas* root = c->rootCanvas();
    const auto& all = Canvas::allCanvases();
    return int(std::find(all.begin(), all.end(), root) - all.begin());
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) {
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled()) return;
    Camera* cam = eventCamera();
    // With no camera, RectHolds would read world positions as screen positions, so a world-space
    // canvas without one gives no hits.
    if (c->renderMode == RenderMode::WorldSpace && !cam) return;
    int depth = 0;
    // RaycastAll passes one list to all raycasters, so the stamping below must start after the
    // hits already in it.
    size_t first = out.size();
    Walk(transform(), c, data, cam, depth, out);
    int sorting = sortOrderPriority(), order = renderOrderPriority();
    for (size_t i = first; i < out.size(); ++i) {
        out[i].sortingOrder = sorting;
        out[i].index = order;  // replaced by the list position once sorted
    }
}

// Whether a screen point lies in a rect: on a screen-space canvas (no camera, looking along +z)
// inside the rect's corners as they lie on the screen, else through the camera's ray.
static bool RectHolds(const RectTransform* rt, Vector2 p, const Camera* cam) {
    // With a camera, the corners are world positions that cannot be compared with a screen point
    // directly.
    if (cam) return RectTransformUtility::RectangleContainsScreenPoint(rt, p, cam);
    auto c = rt->GetWorldCorners();  // bottom left, top left, top right, bottom right
    // Inside a convex quad: on the same side of all four edges (either winding).
    float sign = 0;
    for (int i = 0; i < 4; ++i) {
        Vector3 a = c[size_t(i)], b = c[size_t((i + 1) % 4)];
        // Tells on which side of the edge a to b the point lies. For corners (0,0), (0,10),
        // (10,10), (10,0), the point (5,5) gives -50 on all four edges and is inside; (15,5) gives
        // -150, -50, then +50 and is refused at the third edge.
        float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // Such an edge has no say, so a point on the border still counts as inside when the other
        // edges agree.
        if (cross == 0) continue;  // on the edge's line
        if (sign == 0) sign = cross;
        else if ((cross > 0) != (sign > 0)) return false;
    }
    // Still zero when no edge took a side, as for a rect of zero width with the point on its line.
    return sign != 0;  // a rect seen edge-on holds nothing
}

// Hierarchy order is drawing order: a later graphic lies on top, so depth counts every graphic the
// canvas draws, hit or not.
void GraphicRaycaster::Walk(Transform* t, const Canvas* own, const PointerEventData& data, Camera* cam, int& depth,
                            std::vector<RaycastResult>& out) {
    GameObject* go = t->gameObject();
    // An inactive node ends the walk for its whole subtree, and nothing below it takes a depth
    // number.
    if (!go->activeInHierarchy()) return;
    // One pass over the node's components: its graphic, its renderer and a nested canvas (by the
    // registry's types: a walk up a short chain of type records, no RTTI, on 500 nodes a frame).
    static const TypeInfo* const graphicType = &Graphic::StaticType();
    static const TypeInfo* const rendererType = &CanvasRenderer::StaticType();
    static const TypeInfo* const canvasType = &Canvas::StaticType();
    Graphic* g = nullptr;
    CanvasRenderer* cr = nullptr;
    for (Component* comp : go->components()) {
        const TypeInfo& type = comp->GetType();
        if (type.IsSubclassOf(*graphicType)) {
            auto* x = static_cast<Graphic*>(comp);
            // The first enabled graphic on the node is the one tested; disabled ones are passed
            // over.
            if (!g && x->isActiveAndEnabled()) g = x;
        } else if (&type == rendererType) {
            cr = static_cast<CanvasRenderer*>(comp);
        } else if (&type == canvasType && t != own->transform()) {
            auto* nested = static_cast<Canvas*>(comp);
            // Leaves the whole subtree out, including a graphic on this same node. The test
            // against own's transform above keeps the raycaster's own canvas from ending the walk
            // at its first node.
            if (nested->isActiveAndEnabled() && nested->drawsOwnList()) return;
        }
    }
    if (g) {
        // The number is taken before any hit test. A panel gets 0, a button in it 1 and the
        // button's label 2; if the label is no raycast target, the button (1) still sorts above
        // the panel (0).
        int d = depth++;
        auto* rt = dynamic_cast<RectTransform*>(t);
        // The filters come last because they climb all parents and call into components, while the
        // tests before them need just this node.
        if (g->raycastTarget && !(cr && cr->cull) && rt && RectHolds(rt, data.position, cam) &&
            PassesFilters(t, data.position, cam)) {
            RaycastResult r;
            r.gameObject = Ref<GameObject>(go);
            r.module = Ref<BaseRaycaster>(this);
            r.depth = d;
            r.screenPosition = data.position;
            r.worldPosition = t->position();
            out.push_back(r);
        }
    }
    // Children follow their parent and go in list order, so a child lies above its parent and a
    // later sibling above an earlier one with its whole subtree.
    for (Transform* child : t->children()) Walk(child, own, data, cam, depth, out);
}

// Climbs to the top of the hierarchy, past the raycaster's own canvas, so a filter on an outer
// node can refuse the point too.
bool GraphicRaycaster::PassesFilters(Transform* t, Vector2 point, Camera* cam) {
    for (Transform* p = t; p; p = p->parent())
        for (Component* f : p->gameObject()->components()) {
            // The filter interface is not a component type, so it takes a dynamic_cast across to
            // it rather than a lookup by type record.
            auto* filter = dynamic_cast<ICanvasRaycastFilter*>(f);
            if (!filter || !ExecuteEvents::IsLive(f)) continue;
            // Starts as true so that a filter that throws does not hide the graphic.
            bool ok = true;
            Lifecycle::Guarded(f, "IsRaycastLocationValid", [&] { ok = filter->IsRaycastLocationValid(point, cam); });
            if (!ok) return false;
        }
    return true;
}

VANTOR_DEFINE_TYPE(BaseRaycaster, "BaseRaycaster")
void BaseRaycaster::Bind(ClassBuilder<BaseRaycaster>& b) {
    b.Abstract().Property("eventCamera", [](BaseRaycaster& r) { return r.eventCamera(); });
}

VANTOR_DEFINE_TYPE(GraphicRaycaster, "GraphicRaycaster")
void GraphicRaycaster::Bind(ClassBuilder<GraphicRaycaster>&) {}

// ---- event system ----

EventSystem* EventSystem::current() {
    auto& l = EventSystemS().systems;
    return l.empty() ? nullptr : l.back();
}

// Removing before adding keeps one entry per system and moves this one to the back, which makes it
// current. When it is disabled, the system enabled before it becomes current again.
void EventSystem::OnEnable() {
    auto& l = EventSystemS().systems;
    Unlist(l, this);
    l.push_back(this);
}

void EventSystem::OnDisable() { Unlist(EventSystemS().systems, this); }

// One record serves all calls and is reset on each. A call made while another holder still uses
// the record resets it for that holder too.
std::shared_ptr<BaseEventData> EventSystem::baseEventData() {
    if (!dummy_) dummy_ = std::make_shared<BaseEventData>();
    dummy_->Reset();
    dummy_->eventSystem = Ref<EventSystem>(this);
    return dummy_;
}

void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData* data) {
    // Select and deselect handlers may call back into this method; such a call is dropped, so the
    // two events of one change stay paired.
    if (selecting_) return;
    if (go == selected_.get()) return;
    // Holds the shared record alive while handlers run.
    std::shared_ptr<BaseEventData> keep;
    if (!data) {
        keep = baseEventData();
        data = keep.get();
    }
    selecting_ = true;
    GameObject* old = selected_.get();
    if (old) ExecuteEvents::Execute<IDeselectHandler>(old, *data, &ExecuteEvents::Deselect);
    // Set between the two events: a deselect handler still reads the old node as the selection, a
    // select handler already reads the new one.
    selected_ = Ref<GameObject>(go);
    if (go) ExecuteEvents::Execute<ISelectHandler>(go, *data, &ExecuteEvents::Select);
    selecting_ = false;
}

// On entry index must hold the canvas drawing order; on return it holds the list position. Hits
// given as (sortingOrder, index, depth) of (0,2,5), (1,0,1), (0,2,7) come out as (1,0,1), (0,2,7),
// (0,2,5) with index 0, 1, 2. Sorting the same list again would compare those positions instead of
// the drawing order.
void EventSystem::SortResults(std::vector<RaycastResult>& hits) {
    std::sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        if (a.index != b.index) return a.index > b.index;  // the canvas drawn later lies on top
        return a.depth > b.depth;
    });
    for (size_t i = 0; i < hits.size(); ++i) hits[i].index = int(i);
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) const {
    out.clear();
    for (BaseRaycaster* r : EventSystemS().raycasters)
        if (r->isActiveAndEnabled()) r->Raycast(data, out);
    SortResults(out);
}

// Null when the node has no module. A disabled module is still returned, so a caller that wants to
// run it must check, as Update does.
PointerInputModule* EventSystem::inputModule() const { return FirstOfFinal<PointerInputModule>(gameObject()); }

// Answers from the hover state of the last processed frame, and false for an unknown pointer.
// Hover is tracked for fingers and the left button, so ids -2 and -3 give false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    PointerInputModule* m = inputModule();
    PointerEventData* d = m ? m->GetPointerData(pointerId) : nullptr;
    return d && d->pointerEnter;
}

void EventSystem::Update() {
    // With several systems enabled, just the current one runs; otherwise the same input would be
    // handled more than once in a frame.
    if (current() != this) return;
    if (PointerInputModule* m = inputModule(); m && m->isActiveAndEnabled()) m->Process();
}

VANTOR_DEFINE_TYPE(EventSystem, "EventSystem")
void EventSystem::Bind(ClassBuilder<EventSystem>& b) {
    // IsPointerOverGameObject without an argument asks for pointer -1, the left mouse button.
    b.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
        .Property("alreadySelecting", &EventSystem::alreadySelecting)
        .Method("SetSelectedGameObject", [](EventSystem& e, GameObject* go) { e.SetSelectedGameObject(go); })
        .Method("IsPointerOverGameObject", [](EventSystem& e) { return e.IsPointerOverGameObject(-1); })
        .Method("IsPointerOverGameObject", [](EventSystem& e, int id) { return e.IsPointerOverGameObject(id); })
        .StaticProperty<EventSystem*>("current", [] { return EventSystem::current(); });
}

// ---- pointer input module ----

PointerEventData* PointerInputModule::GetPointerData(int id) const {
    for (const auto& p : pointers_)
        if (p->pointerId == id) return p.get();
    return nullptr;
}

// Records are added here and not removed, so a finger's click count outlives its release. The
// returned reference points into pointers_, which may move when a record is added; callers copy
// the shared pointer before running handlers.
std::shared_ptr<PointerEventData>& PointerInputModule::Data(int id, bool& created) {
    created = false;
    for (auto& p : pointers_)
        if (p->pointerId == id) return p;
    created = true;
    auto d = std::make_shared<PointerEventData>();
    d->pointerId = id;
    pointers_.push_back(std::move(d));
    return pointers_.back();
}

// Looks the event system up anew each time. Without one the hit is cleared, so the later steps see
// nothing under the pointer.
void PointerInputModule::Raycast(PointerEventData& d) {
    EventSystem* es = FirstOfFinal<EventSystem>(gameObject());
    d.eventSystem = Ref<EventSystem>(es);
    if (!es) {
        d.pointerCurrentRaycast.Clear();
        return;
    }
    // hits_ is a member so that its storage is reused from one raycast to the next.
    es->RaycastAll(d, hits_);
    if (hits_.empty()) d.pointerCurrentRaycast.Clear();
    else d.pointerCurrentRaycast = hits_.front();
}

// The nearest node that is a parent of both, or one of the two itself. Null when either is null or
// they share no root, and then the exit and enter walks run all the way up.
static Transform* CommonRoot(GameObject* a, GameObject* b) {
    if (!a || !b) return nullptr;
    for (Transform* x = a->transform(); x; x = x->parent())
        for (Transform* y = b->transform(); y; y = y->parent())
            if (x == y) return x;
    return nullptr;
}

// Nodes that hold the pointer both before and after get no event. From Panel/A to Panel/B, A gets
// an exit and B an enter, and Panel gets neither; from Panel to Panel/A there is just the enter on
// A.
void PointerInputModule::HandleEnterExit(PointerEventData& d, GameObject* newEnter) {
    GameObject* old = d.pointerEnter.get();
    if (old == newEnter && newEnter) return;
    Transform* common = CommonRoot(old, newEnter);
    if (old) {
        // Handlers may destroy nodes: walk by handle.
        for (Ref<Transform> t(old->transform()); t && t.get() != common;) {
            // Read before the event, since the handler may destroy or move this node and the walk
            // would lose its way up.
            Ref<Transform> up(t->parent());
            ExecuteEvents::Execute<IPointerExitHandler>(t->gameObject(), d, &ExecuteEvents::PointerExit);
            t = up;
        }
    }
    // Changed between the two walks, so exit handlers see the node being left and enter handlers
    // the new one.
    d.pointerEnter = Ref<GameObject>(newEnter);
    if (newEnter) {
        for (Ref<Transform> t(newEnter->transform()); t && t.get() != common;) {
            Ref<Transform> up(t->parent());
            ExecuteEvents::Execute<IPointerEnterHandler>(t->gameObject(), d, &ExecuteEvents::PointerEnter);
            t = up;
        }
    }
}

// Both flags may be set for a press and release in one frame; the press part then runs first and
// the release part uses what it stored. With neither set nothing happens.
void PointerInputModule::ProcessPress(PointerEventData& d, bool pressed, bool released) {
    GameObject* current = d.pointerCurrentRaycast.gameObject.get();
    EventSystem* es = d.eventSystem.get();
    if (pressed) {
        d.eligibleForClick = true;
        d.delta = Vector2();
        d.dragging = false;
        d.useDragThreshold = true;
        d.pressPosition = d.position;
        d.pointerPressRaycast = d.pointerCurrentRaycast;
        d.Reset();
        // A press elsewhere than the selection's handler clears the selection.
        if (es && ExecuteEvents::GetEventHandler<ISelectHandler>(current) != es->currentSelectedGameObject())
            es->SetSelectedGameObject(nullptr, &d);
        // Enter events come before the down event, which matters for a finger, as it has no hover
        // before it lands. Other mouse buttons keep no hover of their own.
        if (d.button == PointerButton::Left) HandleEnterExit(d, current);
        GameObject* press =
            ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(current, d, &ExecuteEvents::PointerDown);
        // A node that handles clicks but not presses still has to be remembered here, or the
        // release would find nothing to click.
        if (!press) press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
        float now = Time::unscaledTime();
        // Measured from press to press on the same node. With 0.3 seconds, presses at 1.0, 1.2 and
        // 1.6 count 1, 2, 1. The null test keeps two presses on nothing from counting as a double
        // click.
        if (press && press == d.lastPress.get() && now - d.clickTime < multiClickTime) ++d.clickCount;
        else d.clickCount = 1;
        d.clickTime = now;
        d.pointerPress = Ref<GameObject>(press);
        d.rawPointerPress = Ref<GameObject>(current);
        // May be a parent of the pressed node, such as a scrolling area around a button. No drag
        // begins until ProcessDrag finds enough movement.
        d.pointerDrag = Ref<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(current));
        // The handler gets the record before any movement and may clear useDragThreshold, which is
        // set again on each press, to let the drag begin with the first move.
        if (d.pointerDrag)
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(d.pointerDrag.get(), d,
                                                                    &ExecuteEvents::InitializePotentialDrag);
    }
    if (released) {
        // The up event goes to the node that took the press, wherever the pointer is now.
        GameObject* press = d.pointerPress.get();
        if (press) ExecuteEvents::Execute<IPointerUpHandler>(press, d, &ExecuteEvents::PointerUp);
        // A click is a release over the pressed node with no drag begun.
        GameObject* upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
        // Comparing handlers rather than the nodes hit lets a press on a button's label and a
        // release on its background still click the button. ProcessDrag clears eligibleForClick
        // once a drag moves.
        if (press && press == upHandler && d.eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(press, d, &ExecuteEvents::PointerClick);
        else if (d.pointerDrag && d.dragging)
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(current, d, &ExecuteEvents::Drop);
        d.eligibleForClick = false;
        // Must be copied before pointerPress is cleared, as the next press compares against it for
        // the click count. A press taken away by a drag leaves it empty, so counting starts over.
        d.lastPress = d.pointerPress;
        d.pointerPress = Ref<GameObject>();
        d.rawPointerPress = Ref<GameObject>();
        // Comes after the drop, whose handler still finds pointerDrag and dragging set and can
        // tell what is being dropped.
        if (d.pointerDrag && d.dragging)
            ExecuteEvents::Execute<IEndDragHandler>(d.pointerDrag.get(), d, &ExecuteEvents::EndDrag);
        d.dragging = false;
        d.pointerDrag = Ref<GameObject>();
    }
}

void PointerInputModule::ProcessMove(PointerEventData& d) {
    HandleEnterExit(d, d.pointerCurrentRaycast.gameObject.get());
}

void PointerInputModule::ProcessDrag(PointerEventData& d) {
    if (!d.pointerDrag) return;
    if (!d.dragging) {
        EventSystem* es = d.eventSystem.get();
        float threshold = es ? float(es->pixelDragThreshold) : 10.0f;
        // Compares squares of the distance from the press position. With a threshold of 10, a move
        // of (6,8) gives 100 and begins the drag, while (6,7) gives 85 and does not.
        bool past = !d.useDragThreshold || (d.pressPosition - d.position).sqrMagnitude() >= threshold * threshold;
        if (!past || !d.IsPointerMoving()) return;
        ExecuteEvents::Execute<IBeginDragHandler>(d.pointerDrag.get(), d, &ExecuteEvents::BeginDrag);
        // Set after the begin event, whose handler therefore still reads dragging as false.
        d.dragging = true;
    }
    // Tests pointerDrag again because the begin handler may have destroyed the node. The first
    // drag event follows the begin event in the same call.
    if (d.dragging && d.IsPointerMoving() && d.pointerDrag) {
        // A drag under way takes the press away: no up on release and no click.
        if (d.pointerPress && d.pointerPress != d.pointerDrag) {
            // A button inside a dragged list is let go here without a click. When the pressed node
            // is also the dragged one, it keeps the press and gets its up event on release.
            ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress.get(), d, &ExecuteEvents::PointerUp);
            d.pointerPress = Ref<GameObject>();
            d.rawPointerPress = Ref<GameObject>();
        }
        d.eligibleForClick = false;
        if (d.pointerDrag) ExecuteEvents::Execute<IDragHandler>(d.pointerDrag.get(), d, &ExecuteEvents::Drag);
    }
}

void PointerInputModule::ProcessTouches() {
    for (int i = 0, n = Input::touchCount(); i < n; ++i) {
        const Touch& t = Input::GetTouch(i);
        bool created = false;
        // A copy of the shared pointer, so the record outlives anything the handlers do to the
        // module.
        std::shared_ptr<PointerEventData> keep = Data(t.fingerId, created);
        PointerEventData& d = *keep;
        bool pressed = t.phase == TouchPhase::Began;
        // A cancelled touch goes through the same release steps as a lifted finger.
        bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // A record kept from an earlier press still holds that press's last position, so a new
        // touch starts with no movement instead of a jump.
        d.delta = created || pressed ? Vector2() : t.position - d.position;
        d.position = t.position;
        d.button = PointerButton::Left;
        d.scrollDelta = Vector2();
        Raycast(d);
        ProcessPress(d, pressed, released);
        if (!released) {
            ProcessMove(d);
            ProcessDrag(d);
        } else {
            // A lifted finger hovers nothing; its data stays for the next press of that finger
            // (the click count).
            HandleEnterExit(d, nullptr);
        }
    }
}

void PointerInputModule::ProcessMouse() {
    Vector3 m3 = Input::mousePosition();
    Vector2 pos(m3.x, m3.y);
    // Without a previous position, the first frame counts as no movement.
    Vector2 delta = mouseSeen_ ? pos - lastMouse_ : Vector2();
    mouseSeen_ = true;
    lastMouse_ = pos;
    for (int b = 0; b < 3; ++b) {
        bool created = false;
        std::shared_ptr<PointerEventData> keep = Data(kMouseId[b], created);
        PointerEventData& d = *keep;
        d.position = pos;
        d.delta = delta;
        d.button = PointerButton(b);
        d.scrollDelta = b == 0 ? Input::mouseScrollDelta() : Vector2();
        if (b == 0) Raycast(d);
        else {
            // Not null, because the loop handles the left button first and creates its record. The
            // other buttons share its raycast, so the scene is tested once per frame for the
            // mouse.
            PointerEventData* left = GetPointerData(kMouseId[0]);
            d.eventSystem = left->eventSystem;
            d.pointerCurrentRaycast = left->pointerCurrentRaycast;
        }
        bool pressed = Input::GetMouseButtonDown(b), released = Input::GetMouseButtonUp(b);
        // A press and release in one frame: both, in that order.
        ProcessPress(d, pressed, released && pressed);
        if (!(released && pressed)) ProcessPress(d, false, released);
        if (b == 0) {
            ProcessMove(d);
            if (d.IsScrolling()) {
                GameObject* target =
                    ExecuteEvents::GetEventHandler<IScrollHandler>(d.pointerCurrentRaycast.gameObject.get());
                if (target) ExecuteEvents::Execute<IScrollHandler>(target, d, &ExecuteEvents::Scroll);
            }
        }
        // After a release pointerDrag is already empty, so this does nothing.
        ProcessDrag(d);
    }
}

void PointerInputModule::Process() {
    EventSystem* es = FirstOfFinal<EventSystem>(gameObject());
    if (!es) return;
    // An update or submit handler may destroy this module; the handle shows that before the
    // pointer steps touch its members.
    Ref<PointerInputModule> self(this);
    if (GameObject* sel = es->currentSelectedGameObject()) {
        std::shared_ptr<BaseEventData> base = es->baseEventData();
        ExecuteEvents::Execute<IUpdateSelectedHandler>(sel, *base, &ExecuteEvents::UpdateSelected);
        // A selection that used the frame's keys (a focused field) gets no submit from them.
        if (!base->used && es->sendNavigationEvents && Input::GetKeyDown(KeyCode::Return) &&
            es->currentSelectedGameObject()) {
            // The submit handler gets the same record, so it is reset after the update event. The
            // selection is read again because the update handler may have changed it.
            base->Reset();
            ExecuteEvents::Execute<ISubmitHandler>(es->currentSelectedGameObject(), *base, &ExecuteEvents::Submit);
        }
    }
    if (!self) return;
    // Touches first; the mouse only when no finger is down (a touch screen's mouse echo is ignored).
    if (Input::touchCount() > 0) ProcessTouches();
    else if (Input::mousePresent()) ProcessMouse();
}

VANTOR_DEFINE_TYPE(PointerInputModule, "PointerInputModule")
void PointerInputModule::Bind(ClassBuilder<PointerInputModule>& b) {
    b.Field("multiClickTime", &PointerInputModule::multiClickTime);
}

// ---- script views of the event data ----

VANTOR_DEFINE_SYSTEM_TYPE(BaseEventData, "BaseEventData", void)
void BaseEventData::Bind(ClassBuilder<BaseEventData>& b) {
    b.Field("used", &BaseEventData::used, PropNone)
        .Method("Use", &BaseEventData::Use)
        .Method("Reset", &BaseEventData::Reset)
        .Property("selectedObject", &BaseEventData::selectedObject)
        .Property("currentInputModule",
                  [](BaseEventData& d) { return d.eventSystem ? d.eventSystem->inputModule() : nullptr; });
}

VANTOR_DEFINE_SYSTEM_TYPE(PointerEventData, "PointerEventData", BaseEventData)
void PointerEventData::Bind(ClassBuilder<PointerEventData>& b) {
    // The node handles are bound through getters that give out the node or null, without a setter.
    b.Field("pointerId", &PointerEventData::pointerId, PropNone)
        .Field("position", &PointerEventData::position, PropNone)
        .Field("delta", &PointerEventData::delta, PropNone)
        .Field("pressPosition", &PointerEventData::pressPosition, PropNone)
        .Field("button", &PointerEventData::button, PropNone)
        .Field("eligibleForClick", &PointerEventData::eligibleForClick, PropNone)
        .Field("dragging", &PointerEventData::dragging, PropNone)
        .Field("useDragThreshold", &PointerEventData::useDragThreshold, PropNone)
        .Field("clickCount", &PointerEventData::clickCount, PropNone)
        .Field("clickTime", &PointerEventData::clickTime, PropNone)
        .Field("scrollDelta", &PointerEventData::scrollDelta, PropNone)
        .Property("pointerEnter", [](PointerEventData& d) { return d.pointerEnter.get(); })
        .Property("pointerPress", [](PointerEventData& d) { return d.pointerPress.get(); })
        .Property("rawPointerPress", [](PointerEventData& d) { return d.rawPointerPress.get(); })
        .Property("pointerDrag", [](PointerEventData& d) { return d.pointerDrag.get(); })
        .Property("pointerCurrentRaycastObject",
                  [](PointerEventData& d) { return d.pointerCurrentRaycast.gameObject.get(); })
        .Property("pointerPressRaycastObject",
                  [](PointerEventData& d) { return d.pointerPressRaycast.gameObject.get(); })
        .Property("pressEventCamera", [](PointerEventData& d) { return d.pressEventCamera().get(); })
        .Property("enterEventCamera", [](PointerEventData& d) { return d.enterEventCamera().get(); })
        .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
        .Method("IsScrolling", &PointerEventData::IsScrolling);
}

}  // namespace vantor::engine
