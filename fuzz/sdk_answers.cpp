// The dev SDK adapter's answer file from untrusted bytes: refused with a FormatError or read, and
// what is read keeps the rules (prefixes non-empty and without dots, priority and frame counts in
// range, every answer named, values of the scalar kinds only).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"
#include "services/sdk/DevSDKAdapter.h"

using vantor::services::DevSDKScript;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (2u << 20)) return 0;
    DevSDKScript s;
    try {
        s = DevSDKScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "answers.json");
    } catch (const vantor::Error&) {
        return 0;
    }
    for (auto& p : s.prefixes)
        if (p.empty() || p.find('.') != std::string::npos) std::abort();
    if (s.priority < -1000 || s.priority > 1000) std::abort();
    if (s.initAfterFrames < 0 || s.initAfterFrames > 100000) std::abort();
    for (auto& a : s.answers) {
        if (a.command.empty() || a.afterFrames < 0 || a.afterFrames > 100000) std::abort();
        for (auto& v : a.values) {
            auto k = v.kind();
            using vantor::engine::VariantKind;
            if (k != VariantKind::Nil && k != VariantKind::Bool && k != VariantKind::Int && k != VariantKind::Number &&
                k != VariantKind::String)
                std::abort();
        }
    }
    return 0;
}
