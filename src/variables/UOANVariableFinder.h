#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/IUObjectAgentFinder.h"

namespace vantor::CoreFoundation {

// The object held by the first parameter (normally linked to an object variable), read anew on
// every find.
class UOANVariableFinder : public IUObjectAgentFinder {
    VANTOR_SYSTEM_TYPE(UOANVariableFinder)
public:
    void Refresh() override {}
    engine::Object* Find(const NValueArray& parameters) override;
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
