/*
 * Forwards the world's avatar calls to the static functions of the modules that do the work.
 */
#include "avatar/AvatarServices.h"

#include "avatar/atoms/AutoTrackAnimator.h"
#include "avatar/animation/SimpleObject.h"
#include "avatar/pendant/PendantController.h"
#include "avatar/skin/SkinComponent.h"

namespace vantor::avatar {

void AvatarServices::AutoTrackAnimatorUpdate() { AutoTrackAnimator::Update(); }
void AvatarServices::SimpleObjectUpdate(float now) { SimpleObject::Update(now); }

void AvatarServices::SkinComponentUpdateStatic() { SkinComponent::UpdateStatic(); }

std::vector<std::string> AvatarServices::MountPointNames(int point) {
    const auto& names = PendantController::MountPointNames();
    auto it = names.find(BodyPoint(point));
    // An unknown point yields an empty list; a known one is returned by value, so callers cannot
    // alter the controller's table.
    return it == names.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace vantor::avatar
