// Shader, shader variant collection and material files from bundles: any bytes are read or refused
// with a FormatError, and a read shader keeps the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Error.h"
#include "engine/render/Material.h"
#include "engine/EngineTypes.h"
#include "engine/render/Shader.h"
#include "services/GameServices.h"

using namespace vantor::engine;

// The engine state every input of this target shares, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static bool registered = (RegisterEngineTypes(), true);
    (void)registered;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto s = Shader::Parse(text, "fuzz.shader");
        if (s->passes.empty() || s->passes.size() > size_t(Shader::kMaxPasses) || s->renderQueue < 0 ||
            s->renderQueue > 5000 || s->name().size() > Shader::kMaxNameLength)
            std::abort();
    } catch (const vantor::Error&) {}
    try {
        ShaderVariantCollection::Parse(text, "fuzz.shadervariants");
    } catch (const vantor::Error&) {}
    try {
        auto m = Material::Parse(text, "fuzz.mat");
        if (m->values().values().size() > 3 * Material::kMaxEntries) std::abort();
    } catch (const vantor::Error&) {}
    return 0;
}
