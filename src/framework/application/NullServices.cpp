#include "framework/application/NullServices.h"

#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

void NullService::Used(std::string_view call) {
    if (used_) return;
    used_ = true;
    Log::Info("[Services] " + name_ + " is not built yet: " + std::string(call) + " does nothing");
}

}  // namespace vantor::CoreFoundation
