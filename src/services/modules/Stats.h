#pragma once

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' analytics module `Stats`: every function sends "Stats.<name>" over the SDK bus
// with its arguments as typed values (32-bit and 64-bit integers, doubles, texts; nil stays
// nil), no callback, and reports nothing.
struct Stats {
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
