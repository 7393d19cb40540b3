#include "avatar/AvatarServices.h"

#include "avatar/skin/SkinComponent.h"

namespace vantor::avatar {

void AvatarServices::SkinComponentUpdateStatic() { SkinComponent::UpdateStatic(); }

}  // namespace vantor::avatar
