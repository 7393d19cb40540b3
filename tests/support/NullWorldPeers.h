#pragma once
// The world registry's peers as the client installs them (the named null avatar, timeline and
// head-panel services, the runtime's area of interest), installed on construction and taken out
// again when dropped. A test puts its own peer in with Use().
#include "world/BaseObject.h"  // before AoiManager.h, whose inline accessors use it
#include "world/AoiManager.h"
#include "world/WorldPeers.h"

namespace vantor::testing {

struct NullWorldPeers {
    GameWorld::NullAvatarServices avatar;
    GameWorld::NullTimelineServices timeline;
    GameWorld::NullHeadPanelServices headPanel;
    GameWorld::AoiManagerService aoi;
    GameWorld::WorldPeers peers{&avatar, &timeline, &headPanel, &aoi};
    NullWorldPeers() { Use(peers); }
    ~NullWorldPeers() { GameWorld::WorldPeers::Clear(); }
    NullWorldPeers(const NullWorldPeers&) = delete;
    NullWorldPeers& operator=(const NullWorldPeers&) = delete;
    static void Use(const GameWorld::WorldPeers& p) { GameWorld::WorldPeers::Install(p); }
};

}  // namespace vantor::testing
