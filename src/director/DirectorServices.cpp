/*
 * Finds the first null service pointer, detach before materials, and throws its name; an installed
 * Null service passes, since its pointer is set.
 */
#include "director/DirectorServices.h"

namespace vantor::director {

std::string_view DirectorServices::Missing() const {
    if (!detach) return "effects (detach bind node)";
    if (!materials) return "skins (timeline material fetchers)";
    return {};
}

void DirectorServices::Require() const {
    if (std::string_view m = Missing(); !m.empty())
        throw CoreFoundation::MissingServiceError(CoreFoundation::MissingServiceMessage(m));
}

}  // namespace vantor::director
