#pragma once
#include <string>
#include <vector>

#include "framework/application/NullServices.h"
#include "world/WorldPeers.h"

namespace vantor::avatar {

// The registry's avatar peer: the deferred model applications run here and the mount-point names
// come from the pendant controller; the equipment objects step here; the track animators are still to come
// and say so once when first used.
class AvatarServices final : public GameWorld::IAvatarServices {
public:
    void AutoTrackAnimatorUpdate() override { rest_.Used("AutoTrackAnimatorUpdate"); }
    void SimpleObjectUpdate(float now) override;
    void SkinComponentUpdateStatic() override;
    std::vector<std::string> MountPointNames(int point) override;

private:
    struct Rest : CoreFoundation::NullService {
        Rest() : NullService("avatars (track animators)") {}
        using NullService::Used;
    };
    Rest rest_;
};

}  // namespace vantor::avatar
