#pragma once
#include <string>
#include <vector>

#include "world/WorldPeers.h"

namespace vantor::avatar {

// The registry's avatar peer: the deferred model applications run here, the mount-point names
// come from the pendant controller, and the track animators and the equipment objects step here.
class AvatarServices final : public GameWorld::IAvatarServices {
public:
    void AutoTrackAnimatorUpdate() override;
    void SimpleObjectUpdate(float now) override;
    void SkinComponentUpdateStatic() override;
    std::vector<std::string> MountPointNames(int point) override;
};

}  // namespace vantor::avatar
