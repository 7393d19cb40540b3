/*
 * Combines handles that run side by side into one weighted progress value. Both the constructor
 * and Add store through Insert, which keeps each handle unique.
 */
#include "framework/handles/ParallelHandle.h"

#include <algorithm>

#include "engine/core/Error.h"
#include "engine/runtime/Console.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

ParallelHandle::ParallelHandle(std::span<const Ptr> handles) {
    for (const Ptr& h : handles) Insert(h, 1.0f / float(handles.size()));
}

void ParallelHandle::Insert(Ptr handle, float weight) {
    for (auto& [h, w] : handleMap_)
        if (h == handle) throw ArgumentError("An item with the same key has already been added.");
    handleMap_.emplace_back(std::move(handle), weight);
}

float ParallelHandle::Progress() const {
    float sum = 0;
    for (auto& [h, w] : handleMap_) sum += h->Progress() * w;
    return sum;
}

bool ParallelHandle::IsCompleted() const {
    for (auto& [h, w] : handleMap_)
        if (!h->IsCompleted()) return false;
    // With every handle done, the owner's Complete is still needed; an empty set depends on that
    // flag alone.
    return completedFlag();
}

void ParallelHandle::Add(Ptr handle, float length) {
    if (!CheckCompleted()) return;
    if (!handle || !(length > 0)) {
        engine::Console::Exception("Invalid argument.");
        return;
    }
    // The new weight is cut to what is left of 1: with 0.7 in use, a length of 0.5 is stored as
    // 0.3.
    float total = 0;
    for (auto& [h, w] : handleMap_) total += w;
    if (!handleMap_.empty() && total >= 1) {
        Log::Warning("Total progress is out of range.");
        return;
    }
    Insert(std::move(handle), std::min(1 - total, length));
}

}  // namespace vantor::CoreFoundation
