#pragma once

namespace vantor::assets {

// Registers the assets library's types (scene root, camera manager and its parts, the download
// component, the navigation helper library) after the net library's. Idempotent.
void RegisterAssetsTypes();

}  // namespace vantor::assets
