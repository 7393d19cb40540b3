#include "framework/application/AppServices.h"

namespace vantor::CoreFoundation {

std::string_view AppServices::Missing() const {
    if (!assets) return "asset manager";
    if (!scenes) return "scene manager";
    if (!renderPipeline) return "render pipeline";
    if (!sdk) return "SDK bridge";
    if (!scriptCollector) return "script collector";
    if (!effectsFrame) return "effects (frame step)";
    return {};
}

void AppServices::Require() const {
    std::string_view name = Missing();
    if (!name.empty()) throw MissingServiceError(MissingServiceMessage(name));
}

std::string MissingServiceMessage(std::string_view name) {
    return "the required service \"" + std::string(name) + "\" is not installed";
}

}  // namespace vantor::CoreFoundation
