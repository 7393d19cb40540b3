// Animator controller files (".controller") from untrusted bytes: refused with a FormatError or
// read, and every controller read stays within its bounds, its transitions and default states name
// states of their own layer and its conditions name declared parameters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/EngineTypes.h"
#include "engine/animation/AnimatorController.h"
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
        auto c =
            AnimatorController::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.controller");
        if (c->parameters.size() > AnimatorController::kMaxParameters) std::abort();
        if (c->layers.empty() || c->layers.size() > AnimatorController::kMaxLayers) std::abort();
        auto declared = [&](int32_t hash) {
            for (const auto& p : c->parameters)
                if (p.nameHash == hash) return true;
            return false;
        };
        for (const AnimatorLayerData& l : c->layers) {
            const int32_t n = int32_t(l.states.size());
            if (n == 0 || size_t(n) > AnimatorController::kMaxStates) std::abort();
            if (l.defaultState < 0 || l.defaultState >= n) std::abort();
            for (const AnimatorStateData& s : l.states)
                for (const AnimatorTransitionData& t : s.transitions) {
                    if (t.destination < 0 || t.destination >= n) std::abort();
                    if (t.conditions.empty() && !t.hasExitTime) std::abort();
                    for (const AnimatorCondition& k : t.conditions)
                        if (!declared(k.parameterHash)) std::abort();
                }
        }
    } catch (const vantor::Error&) {}
    if (HandleTable::AliveCount() != alive) std::abort();  // nothing outlives the controller
    return 0;
}
