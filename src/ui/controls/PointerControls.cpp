/*
 * Connects UI nodes to scripts in three ways: a listener that turns pointer and selection events
 * into callbacks, a reader for named values kept in a data set, and a relay that hands pointer
 * events to an element further down. The value getters share one check for the data set and then
 * one pattern: look the key up, and return a neutral value when the lookup fails. The relay casts
 * its own ray on each event and forwards to a single hit. The Bind functions expose the types to
 * scripts.
 */
#include "ui/controls/PointerControls.h"

#include "engine/core/Error.h"
#include "engine/ui/Image.h"

namespace vantor::ui {

using engine::PointerEventData;

// An existing listener is returned as it is, so callbacks set through an earlier call stay in
// place.
UIEventTriggerListener* UIEventTriggerListener::Get(engine::GameObject* go) {
    if (!go) throw ArgumentError("UIEventTriggerListener.Get: no node");
    if (auto* l = go->GetComponent<UIEventTriggerListener>()) return l;
    return go->AddComponent<UIEventTriggerListener>();
}

void UIEventTriggerListener::OnPointerClick(PointerEventData& e) {
    // The trigger's own entries can run handlers that destroy this component. The handle is tested
    // after the base call so that Clicked is read only while the component still exists.
    engine::Ref<UIEventTriggerListener> self(this);
    EventTrigger::OnPointerClick(e);
    if (self) Raise(Clicked);
}

void UIEventTriggerListener::OnPointerUp(PointerEventData& e) {
    // A release over nothing leaves over null and raises no Up. A release over a child with a name
    // of its own raises none either, since only the hit node's name is compared.
    engine::GameObject* over = e.pointerCurrentRaycast.gameObject.get();
    if (over && over->name() == gameObject()->name()) Raise(Up);
}

// Gate for the getters below. The caller passes its own name so that the error text shows which
// read failed, on which node.
const variables::UFullDataSet& UIDataElement::Set(const char* what) const {
    if (!dataSet)
        throw InvalidOperationError(std::string("UIDataElement.") + what + ": '" + gameObject()->name() +
                                    "' has no data set");
    return *dataSet;
}

engine::Object* UIDataElement::GetObject(const std::string& key) const {
    auto r = Set("GetObject").GetObject(key);
    return r.Result() ? r.Value() : nullptr;
}

namespace {
// Shared by the three list getters, which differ only in element type. A failed lookup gives an
// empty Variant, while a list that is found is converted from its typed pointers.
template <class T>
engine::Variant ObjectArray(const variables::UFullDataSet& set, const std::string& key) {
    auto r = set.GetObjects<T>(key);
    if (!r.Result()) return engine::Variant();
    return engine::VariantTraits<std::vector<T*>>::To(r.Value());
}
}  // namespace

engine::Variant UIDataElement::GetObjects(const std::string& key) const {
    return ObjectArray<engine::Object>(Set("GetObjects"), key);
}
engine::Variant UIDataElement::GetImages(const std::string& key) const {
    return ObjectArray<engine::Image>(Set("GetImages"), key);
}
engine::Variant UIDataElement::GetRawImages(const std::string& key) const {
    return ObjectArray<engine::RawImage>(Set("GetRawImages"), key);
}
engine::Vector3 UIDataElement::GetVector3(const std::string& key) const {
    auto r = Set("GetVector3").GetVector3(key);
    return r.Result() ? r.Value() : engine::Vector3();
}
// A missing key and a stored false give the same answer. GetInt and GetFloat likewise return 0 for
// both a missing key and a stored zero.
bool UIDataElement::GetBool(const std::string& key) const {
    auto r = Set("GetBool").GetBool(key);
    return r.Result() && r.Value();
}
int32_t UIDataElement::GetInt(const std::string& key) const {
    auto r = Set("GetInt").GetInt(key);
    return r.Result() ? r.Value() : 0;
}
float UIDataElement::GetFloat(const std::string& key) const {
    auto r = Set("GetFloat").GetFloat(key);
    return r.Result() ? r.Value() : 0.0f;
}
// Returns a Variant and not a string, so a missing key stays distinct from a key that holds an
// empty string.
engine::Variant UIDataElement::GetString(const std::string& key) const {
    auto r = Set("GetString").GetString(key);
    return r.Result() ? engine::Variant(r.Value()) : engine::Variant();
}

// Sends the event to one node at most. With hits overlay, icon, button and the overlay as
// receiver, the icon is chosen and the search ends there, even if the icon has no handler of type
// H.
template <class H>
void PassPointerEvent::Pass(PointerEventData& e, engine::ExecuteEvents::Function<H> fn) {
    engine::EventSystem* es = e.eventSystem ? e.eventSystem.get() : engine::EventSystem::current();
    if (!es) return;
    es->RaycastAll(e, hits_);
    // Compared with the node the ray actually hit, which can be a child of the node this component
    // sits on.
    engine::GameObject* received = e.pointerCurrentRaycast.gameObject.get();
    for (const engine::RaycastResult& hit : hits_) {
        engine::GameObject* go = hit.gameObject.get();
        if (!go || go == received) continue;
        // Returning straight after Execute means the loop never reads hits_ again once a handler
        // has run and possibly changed it.
        engine::ExecuteEvents::Execute<H>(go, e, fn);
        return;
    }
}

void PassPointerEvent::OnPointerDown(PointerEventData& e) {
    Pass<engine::IPointerDownHandler>(e, &engine::ExecuteEvents::PointerDown);
}
void PassPointerEvent::OnPointerUp(PointerEventData& e) {
    Pass<engine::IPointerUpHandler>(e, &engine::ExecuteEvents::PointerUp);
}
void PassPointerEvent::OnPointerClick(PointerEventData& e) {
    Pass<engine::IPointerClickHandler>(e, &engine::ExecuteEvents::PointerClick);
}

VANTOR_DEFINE_TYPE(UIEventTriggerListener, "UIEventTriggerListener")
void UIEventTriggerListener::Bind(engine::ClassBuilder<UIEventTriggerListener>& b) {
    using L = UIEventTriggerListener;
    // The callbacks are plain fields that scripts assign. The event methods go through lambdas
    // because the C++ handlers take a reference while scripts pass a shared pointer; a null event
    // is ignored.
    b.Field("Clicked", &L::Clicked, engine::PropNone)
        .Field("Down", &L::Down, engine::PropNone)
        .Field("Entered", &L::Entered, engine::PropNone)
        .Field("Exited", &L::Exited, engine::PropNone)
        .Field("Up", &L::Up, engine::PropNone)
        .Field("Selected", &L::Selected, engine::PropNone)
        .Field("UpdateSelected", &L::UpdateSelected, engine::PropNone)
        .Field("Dragging", &L::Dragging, engine::PropNone)
        .StaticMethod("Get", &L::Get)
        .Method("OnPointerClick",
                [](L& l, std::shared_ptr<PointerEventData> e) {
                    if (e) l.OnPointerClick(*e);
                })
        .Method("OnPointerDown",
                [](L& l, std::shared_ptr<PointerEventData> e) {
                    if (e) l.OnPointerDown(*e);
                })
        .Method("OnPointerEnter",
                [](L& l, std::shared_ptr<PointerEventData> e) {
                    if (e) l.OnPointerEnter(*e);
                })
        .Method("OnPointerExit",
                [](L& l, std::shared_ptr<PointerEventData> e) {
                    if (e) l.OnPointerExit(*e);
                })
        .Method("OnPointerUp",
                [](L& l, std::shared_ptr<PointerEventData> e) {
                    if (e) l.OnPointerUp(*e);
                })
        .Method("OnDrag",
                [](L& l, std::shared_ptr<PointerEventData> e) {
                    if (e) l.OnDrag(*e);
                })
        .Method("OnSelect",
                [](L& l, std::shared_ptr<engine::BaseEventData> e) {
                    if (e) l.OnSelect(*e);
                })
        .Method("OnUpdateSelected", [](L& l, std::shared_ptr<engine::BaseEventData> e) {
            if (e) l.OnUpdateSelected(*e);
        });
}

VANTOR_DEFINE_TYPE(UIDataElement, "UIDataElement")
void UIDataElement::Bind(engine::ClassBuilder<UIDataElement>& b) {
    b.Field("dataSet", &UIDataElement::dataSet)
        .Method("GetObject", &UIDataElement::GetObject)
        .Method("GetObjects", &UIDataElement::GetObjects)
        .Method("GetImages", &UIDataElement::GetImages)
        .Method("GetRawImages", &UIDataElement::GetRawImages)
        .Method("GetVector3", &UIDataElement::GetVector3)
        .Method("GetBool", &UIDataElement::GetBool)
        .Method("GetInt", &UIDataElement::GetInt)
        .Method("GetFloat", &UIDataElement::GetFloat)
        .Method("GetString", &UIDataElement::GetString);
}

VANTOR_DEFINE_TYPE(PassPointerEvent, "PassPointerEvent")
void PassPointerEvent::Bind(engine::ClassBuilder<PassPointerEvent>&) {}

}  // namespace vantor::ui
