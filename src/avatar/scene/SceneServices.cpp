/*
 * Turns the name reported by Missing into a thrown error; an empty name lets the caller go on.
 */
#include "avatar/scene/SceneServices.h"

#include "framework/application/NullServices.h"

namespace vantor::avatar {

void SceneServices::Require() const {
    if (std::string_view m = Missing(); !m.empty())
        throw CoreFoundation::MissingServiceError(CoreFoundation::MissingServiceMessage(m));
}

}  // namespace vantor::avatar
