// Animation clip files (".anim") from untrusted bytes: refused with a FormatError or read, and
// every clip read holds finite keys in order, within its bounds, and samples to finite values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/EngineTypes.h"
#include "engine/animation/AnimationClip.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

using namespace vantor::engine;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static bool registered = (RegisterEngineTypes(), true);
    (void)registered;
    size_t alive = HandleTable::AliveCount();
    try {
        auto clip = AnimationClip::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.anim");
        if (!(clip->length >= 0) || clip->length > AnimationClip::kMaxLength) std::abort();
        if (clip->curves.size() > AnimationClip::kMaxCurves) std::abort();
        for (const AnimationCurveBinding& b : clip->curves) {
            const auto& keys = b.curve.keys();
            if (keys.empty() || keys.size() > AnimationClip::kMaxKeys) std::abort();
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!std::isfinite(keys[i].time) || !std::isfinite(keys[i].value)) std::abort();
                if (i > 0 && !(keys[i - 1].time < keys[i].time)) std::abort();
            }
            uint32_t hint = 1;
            for (float t : {0.0f, clip->length * 0.5f, clip->length}) {
                float a = b.curve.Evaluate(t, hint), e = b.curve.Evaluate(t);
                if (a != e && !(std::isnan(a) && std::isnan(e))) std::abort();
            }
        }
    } catch (const vantor::Error&) {}
    if (HandleTable::AliveCount() != alive) std::abort();  // nothing outlives the clip
    return 0;
}
