#pragma once
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "variables/IUObjectAgentFinder.h"

namespace vantor::CoreFoundation {

// A finder that keeps what it found until Refresh or until that object is destroyed; a search
// that found nothing runs again on the next Find.
class UOAGenericFinder : public IUObjectAgentFinder {
    VANTOR_SYSTEM_TYPE(UOAGenericFinder)
public:
    UOAGenericFinder() = default;
    void Refresh() override { resultCache = nullptr; }
    engine::Object* Find(const NValueArray& parameters) override;
    // The actual search.
    virtual engine::Object* Get(const NValueArray& parameters) = 0;

    engine::ObjectRef resultCache;
};

}  // namespace vantor::CoreFoundation
