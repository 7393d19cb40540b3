/*
 * Keeps at most one pair of handlers on the static enter and exit events of
 * director::HideGameObject, removing the old pair before a new one is added.
 */
#include "services/TimelineServices.h"

namespace vantor::services {

TimelineServices::~TimelineServices() = default;

// Both handlers are cleared after removal, so a second call finds them null and does nothing.
void TimelineServices::Unsubscribe() {
    if (enter_) director::HideGameObject::OnEnterCallback().Remove(enter_);
    if (exit_) director::HideGameObject::OnExitCallback().Remove(exit_);
    enter_ = nullptr;
    exit_ = nullptr;
}

void TimelineServices::SubscribeHide(std::function<void(engine::GameObject*)> onEnter,
                                     std::function<void(engine::GameObject*)> onExit) {
    Unsubscribe();
    if (onEnter) enter_ = director::HideGameObject::NodeEvent::Handler(std::move(onEnter));
    if (onExit) exit_ = director::HideGameObject::NodeEvent::Handler(std::move(onExit));
    if (enter_) director::HideGameObject::OnEnterCallback().Add(enter_);
    if (exit_) director::HideGameObject::OnExitCallback().Add(exit_);
}

}  // namespace vantor::services
