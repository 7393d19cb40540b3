/*
 * Binds a request to the handle once; assigned_ marks the use, so even a null request counts.
 */
#include "framework/handles/WWWHandle.h"

#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

void WWWHandle::Assign(std::shared_ptr<engine::WebRequest> www) {
    if (assigned_) {
        Log::Error("WWW can only be assigned once in WWWHandle.");
        return;
    }
    assigned_ = true;
    www_ = std::move(www);
}

}  // namespace vantor::CoreFoundation
