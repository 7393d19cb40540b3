#pragma once
#include "director/items/HideGameObject.h"
#include "world/WorldPeers.h"

namespace vantor::services {

// The object registry's view of the timeline: its hide handlers listen to the hide clip's
// events. A second subscription replaces the first, so a registry started again is called once.
class TimelineServices final : public GameWorld::ITimelineServices {
public:
    ~TimelineServices() override;
    void SubscribeHide(std::function<void(engine::GameObject*)> onEnter,
                       std::function<void(engine::GameObject*)> onExit) override;
    // The timeline's material fetchers read the registry's hooks when asked (SkinMaterialFetchers);
    // nothing is kept here.
    void InstallObjectHooks(const GameWorld::ObjectMaterialHooks&) override {}

private:
    void Unsubscribe();
    director::HideGameObject::NodeEvent::Handler enter_, exit_;
};

}  // namespace vantor::services
