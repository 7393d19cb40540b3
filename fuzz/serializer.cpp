// Object serializer reader: any byte string must either rebuild a graph of registered types or
// fail with a FormatError, never read out of bounds, recurse without limit or leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/TypeRegistry.h"
#include "framework/FrameworkTypes.h"
#include "framework/serializer/USerializer.h"
#include "services/GameServices.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

class FuzzNode {
    VANTOR_SYSTEM_TYPE(FuzzNode)
public:
    int32_t i = 0;
    float f = 0;
    std::string s;
    Vector3 v;
    std::vector<int> ints;
    std::vector<std::string> strings;
    std::vector<std::shared_ptr<FuzzNode>> kids;
    std::shared_ptr<FuzzNode> next;
    Variant any;
    Object* object = nullptr;
};

}  // namespace

VANTOR_DEFINE_SYSTEM_TYPE(FuzzNode, "FuzzNode", void)
void FuzzNode::Bind(ClassBuilder<FuzzNode>& b) {
    b.Field("i", &FuzzNode::i)
        .Field("f", &FuzzNode::f)
        .Field("s", &FuzzNode::s)
        .Field("v", &FuzzNode::v)
        .Field("ints", &FuzzNode::ints)
        .Field("strings", &FuzzNode::strings)
        .Field("kids", &FuzzNode::kids)
        .Field("next", &FuzzNode::next)
        .Field("any", &FuzzNode::any)
        .Field("object", &FuzzNode::object);
}

// The engine state every input of this target shares, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (engine::RegisterEngineTypes(), CoreFoundation::RegisterFrameworkTypes(),
                              engine::RegisterTypes<FuzzNode>(), true);
    (void)registered;
    static Object sideObject;
    CoreFoundation::USerializer s;
    s.VantorObjects().emplace_back(&sideObject);
    s.SetBytes(std::vector<uint8_t>(data, data + size));
    try {
        Variant v = s.Deserialize();
        // What was read must write again.
        CoreFoundation::USerializer again(v);
    } catch (const Error&) {}
    return 0;
}
