#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "framework/handles/ProgressHandle.h"

namespace vantor::CoreFoundation {

// The handle of a paced set of clones; Instances holds what was made.
class CloneHandle : public ProgressHandle {
public:
    using CloneCallback = std::function<void(engine::Object* copy, const engine::VariantList& userDatas)>;

    std::vector<engine::ObjectRef> Instances;

    // Copies made by a routine, at most `concurrent` per frame; Instances is sized at once.
    static std::shared_ptr<CloneHandle> CloneAsync(const engine::Object* original, int count = 1,
                                                   int concurrent = 2147483647, CloneCallback callback = {},
                                                   engine::VariantList userDatas = {});
    static std::shared_ptr<CloneHandle> CloneAsync(const engine::Object* original, int count, CloneCallback callback,
                                                   engine::VariantList userDatas) {
        return CloneAsync(original, count, 2147483647, std::move(callback), std::move(userDatas));
    }
    // From a load in progress (the asset layer passes its asset handle and how to read the loaded
    // asset): waits for the load, then copies as above. The clone handle depends on the load, so
    // it cannot complete first, and interrupting it interrupts the load too. A load that yields no
    // asset completes the clone handle with no copies.
    static std::shared_ptr<CloneHandle> CloneAsync(std::shared_ptr<YieldHandle> load,
                                                   std::function<engine::Object*()> loadedAsset, int count = 1,
                                                   int concurrent = 2147483647, CloneCallback callback = {},
                                                   engine::VariantList userDatas = {});
};

}  // namespace vantor::CoreFoundation
