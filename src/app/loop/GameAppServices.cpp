/*
 * Checks the service pointers in one fixed order and turns the first null one into a readable
 * name, which Require puts into the exception it throws.
 */
#include "app/loop/GameAppServices.h"

namespace vantor::app {

std::string_view GameAppServices::Missing() const {
    if (!bundles) return "bundles";
    if (!scriptModules) return "script modules";
    if (!net) return "network manager";
    if (!cameraRig) return "camera controller";
    if (!tween) return "tweening";
    if (!ui) return "UI";
    if (!effects) return "effects";
    if (!quality) return "quality settings";
    if (!audio) return "audio";
    if (!debugTools) return "debug tools";
    if (!world) return "world objects";
    if (!pick) return "physics picking";
    // An empty view means every pointer is set; Require tests for exactly that.
    return {};
}

void GameAppServices::Require() const {
    std::string_view name = Missing();
    if (!name.empty()) throw CoreFoundation::MissingServiceError(CoreFoundation::MissingServiceMessage(name));
}

}  // namespace vantor::app
