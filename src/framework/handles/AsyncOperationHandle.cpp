/*
 * Gives a handle the engine operation it follows, accepting one assignment and logging an error
 * for later ones.
 */
#include "framework/handles/AsyncOperationHandle.h"

#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

void AsyncOperationHandle::Assign(std::shared_ptr<engine::AsyncOperation> operation) {
    if (assigned_) {
        Log::Error("AsyncOperation can only be assigned once.");
        return;
    }
    // Set even for a null operation, which therefore uses up the one assignment.
    assigned_ = true;
    asyncOperation_ = std::move(operation);
}

}  // namespace vantor::CoreFoundation
