#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/UOAGenericFinder.h"

namespace vantor::engine {
class Transform;
}

namespace vantor::services {

// The object-agent finder that names the local player's node, whatever the parameters. The node
// is the one the objects module last handed over; it lives in the services' runtime state and
// reads as none once destroyed.
class LocalPlayerFinder : public CoreFoundation::UOAGenericFinder {
    VANTOR_SYSTEM_TYPE(LocalPlayerFinder)
public:
    engine::Object* Get(const CoreFoundation::NValueArray& parameters) override;
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    static void SetTransform(engine::Transform* t);
    static engine::Transform* GetTransform();
};

}  // namespace vantor::services
