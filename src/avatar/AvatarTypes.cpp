#include "avatar/AvatarTypes.h"

#include "avatar/skin/SkinComponent.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::avatar {

void RegisterAvatarTypes() {
    engine::TypeRegistration r;
    r.AddAll<SkinComponent>();
    r.Bind();
}

}  // namespace vantor::avatar
