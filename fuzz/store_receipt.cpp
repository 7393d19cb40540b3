// A store receipt from untrusted bytes: read without throwing or crashing, whatever its shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"
#include "services/modules/IapMgr.h"

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::string receipt(reinterpret_cast<const char*>(data), size);
    auto [json, signature] = vantor::services::VantorIap::ReadReceipt(receipt);
    if (json.size() > size || signature.size() > size) std::abort();  // both come from inside it
    return 0;
}
