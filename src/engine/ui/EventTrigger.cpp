/*
 * Keeps entries that pair an event kind with a set of listeners, and calls them when an event of
 * that kind arrives. Adding a listener, from native code or a script, reuses the first entry of
 * its kind and appends a new one otherwise. Run then hands the event data to every entry of the
 * kind.
 */
#include "engine/ui/EventTrigger.h"

namespace vantor::engine {

EventTrigger::Entry& EventTrigger::AddEntry(EventTriggerType id) {
    auto e = std::make_unique<Entry>();
    e->eventID = id;
    triggers_.push_back(std::move(e));
    // The entry lives in its own allocation, so this reference stays good when the vector grows
    // later.
    return *triggers_.back();
}

void EventTrigger::AddListener(EventTriggerType id, UIEvent<std::shared_ptr<BaseEventData>>::Fn f) {
    for (auto& e : triggers_)
        if (e->eventID == id) {
            e->callback.AddListener(std::move(f));
            return;
        }
    AddEntry(id).callback.AddListener(std::move(f));
}

void EventTrigger::Run(EventTriggerType id, BaseEventData& data) {
    // Listeners may add entries: walk by index. Data made on the stack reaches scripts as nil.
    std::shared_ptr<BaseEventData> shared = data.weak_from_this().lock();
    for (size_t i = 0; i < triggers_.size(); ++i)
        if (triggers_[i]->eventID == id) triggers_[i]->callback.Invoke(shared);
}

VANTOR_DEFINE_TYPE(EventTrigger, "EventTrigger")
void EventTrigger::Bind(ClassBuilder<EventTrigger>& b) {
    b.Method("AddListener",
             [](EventTrigger& t, EventTriggerType id, CallablePtr f) {
                 // Tested first, so that a null callable does not leave an empty entry behind.
                 if (!f) return;
                 for (auto& e : t.triggers())
                     if (e->eventID == id) return e->callback.AddScript(f);
                 t.AddEntry(id).callback.AddScript(f);
             })
        .Method("RemoveListener",
                [](EventTrigger& t, EventTriggerType id, CallablePtr f) {
                    // Unlike adding, removal visits every entry of the kind.
                    for (auto& e : t.triggers())
                        if (e->eventID == id) e->callback.RemoveScript(f);
                })
        .Method("OnPointerClick", [](EventTrigger& t, std::shared_ptr<PointerEventData> e) {
            if (e) t.OnPointerClick(*e);
        });
}

}  // namespace vantor::engine
