#pragma once

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' `Misc` (battery and network-signal information through "Misc" commands of the SDK
// bus) and `Signal`.
struct MiscProxy {
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
