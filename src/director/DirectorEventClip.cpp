/*
 * Registers the two event items for reflection: each type gets a graph attribute pairing a path
 * string with the global track type, and its event agents are bound as named fields, which the
 * hooks in the header dispatch.
 */
#include "director/DirectorEventClip.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorEventClip, "DirectorEventClip")
void DirectorEventClip::Bind(engine::ClassBuilder<DirectorEventClip>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Event/Event Clip", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    // The bound strings are independent of the member names, so renaming a member keeps its bound
    // name, while editing a string changes the name by which the agent is looked up.
    b.Field("enter", &DirectorEventClip::enter)
        .Field("stay", &DirectorEventClip::stay)
        .Field("exit", &DirectorEventClip::exit)
        .Field("reverseEnter", &DirectorEventClip::reverseEnter)
        .Field("reverseExit", &DirectorEventClip::reverseExit);
}

VANTOR_DEFINE_TYPE(DirectorEventAction, "DirectorEventAction")
void DirectorEventAction::Bind(engine::ClassBuilder<DirectorEventAction>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Event/Event Action", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    b.Field("trigger", &DirectorEventAction::trigger).Field("reverse", &DirectorEventAction::reverse);
}

}  // namespace vantor::director
