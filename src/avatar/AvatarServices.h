#pragma once
#include <string>
#include <vector>

#include "framework/application/NullServices.h"
#include "world/WorldPeers.h"

namespace vantor::avatar {

// The registry's avatar peer: the deferred model applications run here and the mount-point names
// come from the pendant controller; the track animators are stepped here; the equipment objects
// are still to come and say so once when first used.
class AvatarServices final : public GameWorld::IAvatarServices {
public:
    void AutoTrackAnimatorUpdate() override;
    void SimpleObjectUpdate(float) override { rest_.Used("SimpleObjectUpdate"); }
    void SkinComponentUpdateStatic() override;
    std::vector<std::string> MountPointNames(int point) override;

private:
    struct Rest : CoreFoundation::NullService {
        Rest() : NullService("avatars (equipment objects)") {}
        using NullService::Used;
    };
    Rest rest_;
};

}  // namespace vantor::avatar
