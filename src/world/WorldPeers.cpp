#include "world/WorldPeers.h"

#include "framework/log/Log.h"

namespace vantor::GameWorld {

namespace {
void Once(bool& noted, const char* text) {
    if (noted) return;
    noted = true;
    CoreFoundation::Log::Warning(text);
}
}  // namespace

void NullAvatarServices::Note() {
    Once(noted_,
         "NullAvatarServices: avatars, animation and effects are not built; their per-frame steps and mount points do "
         "nothing");
}
void NullTimelineServices::Note() {
    Once(
        noted_,
        "NullTimelineServices: the cutscene timeline is not built; its hide events and object hooks are not connected");
}
void NullHeadPanelServices::Note() {
    Once(noted_, "NullHeadPanelServices: the UI head panels are not built; their update does nothing");
}

}  // namespace vantor::GameWorld
