// Navigation-mesh files (".navmesh") from untrusted bytes: refused with a FormatError or built,
// and a built mesh answers queries. The limits are lowered so that each input builds quickly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/EngineTypes.h"
#include "engine/core/Error.h"
#include "engine/navmesh/NavMeshSurface.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

using namespace vantor::engine;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static bool registered = (RegisterEngineTypes(), true);
    (void)registered;
    NavMeshBuildSettings limits;
    limits.maxCells = 1 << 14;
    limits.maxCoveredCells = 1 << 16;
    try {
        auto d =
            NavMeshData::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.navmesh", limits);
        NavMesh* m = d->mesh();
        NavMeshHit hit;
        m->SamplePosition({0, 0, 0}, hit, 50);
        NavMeshPath path;
        m->CalculatePath({-5, 0, -5}, {5, 0, 5}, path);
        m->Raycast({-5, 0, 0}, {5, 0, 0}, hit);
        m->CalculateTriangulation();
    } catch (const vantor::Error&) {}
    return 0;
}
