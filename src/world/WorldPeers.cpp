/*
 * Checks the peers in a fixed order and names the first null pointer, so Require reports one
 * missing peer at a time; null services count as installed.
 */
#include "world/WorldPeers.h"

#include "framework/application/AppServices.h"

namespace vantor::GameWorld {

std::string_view WorldPeers::Missing() const {
    if (!avatar) return "avatars";
    if (!timeline) return "timeline";
    if (!headPanel) return "head panels";
    if (!aoi) return "area of interest";
    return {};
}

void WorldPeers::Require() const {
    if (std::string_view m = Missing(); !m.empty())
        throw CoreFoundation::MissingServiceError(CoreFoundation::MissingServiceMessage(m));
}

}  // namespace vantor::GameWorld
