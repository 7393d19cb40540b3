/*
 * Lets listeners be attached at run time to the pointer and selection events of a node. Each
 * handler override translates its interface call into one event kind and passes it with the data
 * to Run, which looks through the entry list. A kind without an entry runs nothing. The enum at
 * the top is the key shared by handlers, entries and the name table at the end.
 */
#pragma once
#include <memory>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace vantor::engine {

// The values are explicit and leave out 11, so they are not a dense range: there are 15
// enumerators, but an array indexed by value would need 16 slots.
enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
};

// Receives every pointer and selection event of its node and runs the listeners of the entries
// for that kind, in entry order. Subclasses override the handlers.
class EventTrigger : public Behaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public ISubmitHandler {
    VANTOR_OBJECT(EventTrigger, Behaviour)
public:
    EventTrigger() = default;
    struct Entry {
        // An entry built by hand and pushed through triggers() answers clicks until this is set.
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<std::shared_ptr<BaseEventData>> callback;
    };
    // The entry list; an entry per kind is usual, several run in order.
    std::vector<std::unique_ptr<Entry>>& triggers() { return triggers_; }
    // Appends even when the kind already has an entry. The reference holds until that entry is
    // taken out of the list, which must not happen from one of its own listeners, as its callback
    // is still running then.
    Entry& AddEntry(EventTriggerType id);
    // Adds a listener to the first entry of that kind (made when there is none).
    void AddListener(EventTriggerType id, UIEvent<std::shared_ptr<BaseEventData>>::Fn f);

    // A subclass that overrides one of these handlers must call the base version if the listeners
    // of that kind are still to run.
    void OnPointerEnter(PointerEventData& e) override { Run(EventTriggerType::PointerEnter, e); }
    void OnPointerExit(PointerEventData& e) override { Run(EventTriggerType::PointerExit, e); }
    void OnPointerDown(PointerEventData& e) override { Run(EventTriggerType::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Run(EventTriggerType::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Run(EventTriggerType::PointerClick, e); }
    void OnInitializePotentialDrag(PointerEventData& e) override { Run(EventTriggerType::InitializePotentialDrag, e); }
    void OnBeginDrag(PointerEventData& e) override { Run(EventTriggerType::BeginDrag, e); }
    void OnDrag(PointerEventData& e) override { Run(EventTriggerType::Drag, e); }
    void OnEndDrag(PointerEventData& e) override { Run(EventTriggerType::EndDrag, e); }
    void OnDrop(PointerEventData& e) override { Run(EventTriggerType::Drop, e); }
    void OnScroll(PointerEventData& e) override { Run(EventTriggerType::Scroll, e); }
    // The selection and submit events carry only the base data type; callbacks take that type, so
    // one entry type serves these and the pointer events.
    void OnUpdateSelected(BaseEventData& e) override { Run(EventTriggerType::UpdateSelected, e); }
    void OnSelect(BaseEventData& e) override { Run(EventTriggerType::Select, e); }
    void OnDeselect(BaseEventData& e) override { Run(EventTriggerType::Deselect, e); }
    void OnSubmit(BaseEventData& e) override { Run(EventTriggerType::Submit, e); }

protected:
    // Listeners get a shared pointer to the data, which is empty when no shared_ptr owns the
    // object, so native listeners must test it before use.
    void Run(EventTriggerType id, BaseEventData& e);

private:
    // Held by pointer so that an entry stays in place while its callback runs, even if a listener
    // appends another and the vector reallocates. List order is calling order.
    std::vector<std::unique_ptr<Entry>> triggers_;
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
// Stands outside the namespace, hence the full names. Nothing ties this table to the enum, so a
// new enumerator has to be added in both.
VANTOR_ENUM_TYPE(vantor::engine::EventTriggerType, "EventTriggerType",
                 {{"PointerEnter", vantor::engine::EventTriggerType::PointerEnter},
                  {"PointerExit", vantor::engine::EventTriggerType::PointerExit},
                  {"PointerDown", vantor::engine::EventTriggerType::PointerDown},
                  {"PointerUp", vantor::engine::EventTriggerType::PointerUp},
                  {"PointerClick", vantor::engine::EventTriggerType::PointerClick},
                  {"Drag", vantor::engine::EventTriggerType::Drag},
                  {"Drop", vantor::engine::EventTriggerType::Drop},
                  {"Scroll", vantor::engine::EventTriggerType::Scroll},
                  {"UpdateSelected", vantor::engine::EventTriggerType::UpdateSelected},
                  {"Select", vantor::engine::EventTriggerType::Select},
                  {"Deselect", vantor::engine::EventTriggerType::Deselect},
                  {"InitializePotentialDrag", vantor::engine::EventTriggerType::InitializePotentialDrag},
                  {"BeginDrag", vantor::engine::EventTriggerType::BeginDrag},
                  {"EndDrag", vantor::engine::EventTriggerType::EndDrag},
                  {"Submit", vantor::engine::EventTriggerType::Submit}})
