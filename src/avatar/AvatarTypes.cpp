#include "avatar/AvatarTypes.h"

#include "avatar/animation/SimpleAnimation.h"
#include "avatar/skin/SkinComponent.h"
#include "avatar/skin/SkinController.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::avatar {

void RegisterAvatarTypes() {
    engine::TypeRegistration r;
    r.AddAll<SkinController, SkinComponent, SimpleAnimation>();
    r.Bind();
}

}  // namespace vantor::avatar
