#pragma once
#include <span>
#include <utility>
#include <vector>

#include "framework/handles/YieldHandle.h"

namespace vantor::CoreFoundation {

// Handles that run side by side, each with a weight. Completed once every handle is and the owner
// has called Complete. The same handle twice is an ArgumentError.
class ParallelHandle : public YieldHandle {
public:
    ParallelHandle() = default;
    // Each handle weighs 1 / count.
    explicit ParallelHandle(std::span<const Ptr> handles);

    float Progress() const override;
    bool IsCompleted() const override;
    void Add(Ptr handle, float length);

    const std::vector<std::pair<Ptr, float>>& handles() const { return handleMap_; }

private:
    void Insert(Ptr handle, float weight);
    std::vector<std::pair<Ptr, float>> handleMap_;  // in the order added
};

}  // namespace vantor::CoreFoundation
