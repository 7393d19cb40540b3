// Input timeline text: any text is either queued or refused with a FormatError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/EngineTypes.h"
#include "engine/core/Error.h"
#include "engine/runtime/Input.h"
#include "services/GameServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (vantor::engine::RegisterEngineTypes(), true);  // key names come from KeyCode
    (void)registered;
    vantor::engine::Runtime runtime(vantor::services::GameServices::Layers());  // each input from fresh state
    try {
        vantor::engine::Input::LoadTimeline(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vantor::FormatError&) {}
    return 0;
}
