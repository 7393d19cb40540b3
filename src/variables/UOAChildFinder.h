#pragma once
#include "variables/UOAGenericFinder.h"

namespace vantor::CoreFoundation {

// Two parameters, a parent transform and a path: the child's transform at that path under a live
// parent, or without one the active scene node found by that name or path.
class UOAChildFinder : public UOAGenericFinder {
    VANTOR_SYSTEM_TYPE(UOAChildFinder)
public:
    engine::Object* Get(const NValueArray& parameters) override;
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
