#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "variables/UFullDataSet.h"

namespace vantor::ui {

// Hands the pointer and selection events of its node to script callbacks that take the node. A
// click runs the trigger's own entries first; the other events run only their callback. Up is
// raised only when the pointer is released over a node of the same name (names, not identity).
class UIEventTriggerListener : public engine::EventTrigger {
    VANTOR_OBJECT(UIEventTriggerListener, engine::EventTrigger)
public:
    UIEventTriggerListener() = default;
    using Callback = std::function<void(engine::GameObject*)>;
    Callback Clicked, Down, Entered, Exited, Up, Selected, UpdateSelected, Dragging;

    // The node's listener, added when it has none. ArgumentError for no node.
    static UIEventTriggerListener* Get(engine::GameObject* go);

    void OnPointerClick(engine::PointerEventData& e) override;
    void OnPointerDown(engine::PointerEventData& e) override { Raise(Down); }
    void OnPointerEnter(engine::PointerEventData& e) override { Raise(Entered); }
    void OnPointerExit(engine::PointerEventData& e) override { Raise(Exited); }
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnSelect(engine::BaseEventData& e) override { Raise(Selected); }
    void OnUpdateSelected(engine::BaseEventData& e) override { Raise(UpdateSelected); }
    void OnDrag(engine::PointerEventData& e) override { Raise(Dragging); }

private:
    void Raise(const Callback& c) {
        if (c) c(gameObject());
    }
};

// The designer's named values for scripts: objects, images, numbers and strings. A read on an
// element without a data set is an InvalidOperationError naming the node.
class UIDataElement : public engine::Behaviour {
    VANTOR_OBJECT(UIDataElement, engine::Behaviour)
public:
    UIDataElement() = default;
    std::shared_ptr<variables::UFullDataSet> dataSet;

    engine::Object* GetObject(const std::string& key) const;
    // Nil (none) when the key holds no object list.
    engine::Variant GetObjects(const std::string& key) const;
    engine::Variant GetImages(const std::string& key) const;
    engine::Variant GetRawImages(const std::string& key) const;
    engine::Vector3 GetVector3(const std::string& key) const;
    bool GetBool(const std::string& key) const;
    int32_t GetInt(const std::string& key) const;
    float GetFloat(const std::string& key) const;
    engine::Variant GetString(const std::string& key) const;

private:
    const variables::UFullDataSet& Set(const char* what) const;
};

// Passes pointer down, up and click on to the first element under the pointer other than the one
// that received it (on that node only), so an overlay reacts and the element beneath it too.
class PassPointerEvent : public engine::Behaviour,
                         public engine::IPointerDownHandler,
                         public engine::IPointerUpHandler,
                         public engine::IPointerClickHandler {
    VANTOR_OBJECT(PassPointerEvent, engine::Behaviour)
public:
    PassPointerEvent() = default;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;

private:
    template <class H>
    void Pass(engine::PointerEventData& e, engine::ExecuteEvents::Function<H> fn);
    std::vector<engine::RaycastResult> hits_;
};

}  // namespace vantor::ui
