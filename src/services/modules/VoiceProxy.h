#pragma once

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' voice-chat module `Voice` over the SDK bus.
struct VoiceProxy {
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
