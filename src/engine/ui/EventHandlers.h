#pragma once
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/EventData.h"

namespace vantor::engine {

// The handler interfaces an event system calls on the components of a node. A component takes part
// when it is an enabled behaviour on an active node (or any other component of an active node).
struct IEventSystemHandler {
    virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : IEventSystemHandler {
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler : IEventSystemHandler {
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler : IEventSystemHandler {
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler : IEventSystemHandler {
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler : IEventSystemHandler {
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler : IEventSystemHandler {
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler : IEventSystemHandler {
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler : IEventSystemHandler {
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler : IEventSystemHandler {
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IDropHandler : IEventSystemHandler {
    virtual void OnDrop(PointerEventData& e) = 0;
};
struct IScrollHandler : IEventSystemHandler {
    virtual void OnScroll(PointerEventData& e) = 0;
};
struct ISelectHandler : IEventSystemHandler {
    virtual void OnSelect(BaseEventData& e) = 0;
};
struct IDeselectHandler : IEventSystemHandler {
    virtual void OnDeselect(BaseEventData& e) = 0;
};
struct IUpdateSelectedHandler : IEventSystemHandler {
    virtual void OnUpdateSelected(BaseEventData& e) = 0;
};
struct ISubmitHandler : IEventSystemHandler {
    virtual void OnSubmit(BaseEventData& e) = 0;
};

// Runs one event on a node's handlers. An exception from a handler is logged and the others still
// run; a handler may destroy its node (or other handlers) meanwhile.
class ExecuteEvents {
public:
    template <class H>
    using Function = void (*)(H& handler, BaseEventData& data);

    // Every handler of kind H on `target`; true when there was one.
    template <class H>
    static bool Execute(GameObject* target, BaseEventData& data, Function<H> fn) {
        if (!target || !target->activeInHierarchy()) return false;
        // Handlers are taken first (as handles), so one that adds, removes or destroys components
        // changes nothing under the loop.
        constexpr int kInline = 16;
        Ref<Component> inlineList[kInline];
        std::vector<Ref<Component>> more;
        int n = 0;
        for (Component* c : target->components()) {
            if (!dynamic_cast<H*>(c) || !IsLive(c)) continue;
            if (n < kInline) inlineList[n] = Ref<Component>(c);
            else more.emplace_back(c);
            ++n;
        }
        for (int i = 0; i < n; ++i) {
            Component* c = (i < kInline ? inlineList[i] : more[size_t(i - kInline)]).get();
            if (!c || !IsLive(c)) continue;
            Lifecycle::Guarded(c, "event handler", [&] { fn(*dynamic_cast<H*>(c), data); });
        }
        return n > 0;
    }
    // The first node from `root` up its parents that handles H, after running the event there.
    template <class H>
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data, Function<H> fn) {
        GameObject* go = GetEventHandler<H>(root);
        if (go) Execute<H>(go, data, fn);
        return go;
    }
    template <class H>
    static bool CanHandleEvent(const GameObject* go) {
        if (!go || !go->activeInHierarchy()) return false;
        for (Component* c : go->components())
            if (dynamic_cast<H*>(c) && IsLive(c)) return true;
        return false;
    }
    // The first node from `root` up its parents that has a live handler of kind H.
    template <class H>
    static GameObject* GetEventHandler(GameObject* root) {
        for (Transform* t = root ? root->transform() : nullptr; t; t = t->parent())
            if (CanHandleEvent<H>(t->gameObject())) return t->gameObject();
        return nullptr;
    }

    static bool IsLive(const Component* c);

    // The calls, one per handler kind (the event data must be of the kind the handler takes).
    static void PointerEnter(IPointerEnterHandler& h, BaseEventData& d) { h.OnPointerEnter(Pointer(d)); }
    static void PointerExit(IPointerExitHandler& h, BaseEventData& d) { h.OnPointerExit(Pointer(d)); }
    static void PointerDown(IPointerDownHandler& h, BaseEventData& d) { h.OnPointerDown(Pointer(d)); }
    static void PointerUp(IPointerUpHandler& h, BaseEventData& d) { h.OnPointerUp(Pointer(d)); }
    static void PointerClick(IPointerClickHandler& h, BaseEventData& d) { h.OnPointerClick(Pointer(d)); }
    static void InitializePotentialDrag(IInitializePotentialDragHandler& h, BaseEventData& d) {
        h.OnInitializePotentialDrag(Pointer(d));
    }
    static void BeginDrag(IBeginDragHandler& h, BaseEventData& d) { h.OnBeginDrag(Pointer(d)); }
    static void Drag(IDragHandler& h, BaseEventData& d) { h.OnDrag(Pointer(d)); }
    static void EndDrag(IEndDragHandler& h, BaseEventData& d) { h.OnEndDrag(Pointer(d)); }
    static void Drop(IDropHandler& h, BaseEventData& d) { h.OnDrop(Pointer(d)); }
    static void Scroll(IScrollHandler& h, BaseEventData& d) { h.OnScroll(Pointer(d)); }
    static void Select(ISelectHandler& h, BaseEventData& d) { h.OnSelect(d); }
    static void Deselect(IDeselectHandler& h, BaseEventData& d) { h.OnDeselect(d); }
    static void UpdateSelected(IUpdateSelectedHandler& h, BaseEventData& d) { h.OnUpdateSelected(d); }
    static void Submit(ISubmitHandler& h, BaseEventData& d) { h.OnSubmit(d); }

private:
    static PointerEventData& Pointer(BaseEventData& d);  // ArgumentError when it is not pointer data
};

}  // namespace vantor::engine
