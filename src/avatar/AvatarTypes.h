#pragma once

namespace vantor::avatar {

// Registers the avatar layer's components and script classes.
void RegisterAvatarTypes();

}  // namespace vantor::avatar
