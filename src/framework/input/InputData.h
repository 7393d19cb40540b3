#pragma once
#include <memory>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector3.h"

namespace vantor::CoreFoundation::Inputs {

// One record of the gesture recogniser's lists: a touch (finger id) or a mouse button (0-2), the
// press it belongs to and where it is now. Made records stamp the frame and time.
struct InputData {
    int Id = 0;
    engine::Vector3 Start;
    engine::Vector3 Current;
    int Frame = 0;
    bool Stay = false;
    float Time = 0;

    InputData() = default;
    InputData(int id, engine::Vector3 pos);
    InputData(int id, engine::Vector3 pos, engine::Vector3 start);
    InputData(int id, engine::Vector3 pos, engine::Vector3 start, bool stay);

    VANTOR_SYSTEM_TYPE(InputData)
};

// The list type the recogniser's events carry (script name "List_CoreFoundation_Inputs_InputData").
class InputDataList : public std::vector<InputData> {
public:
    using std::vector<InputData>::vector;
    VANTOR_SYSTEM_TYPE(InputDataList)
};

// Scripts get their own copy of a record; a list is handed over as the recogniser's own object,
// valid while the handler runs.
engine::Variant ToScriptValue(const InputData& d);
engine::Variant ToScriptValue(const InputDataList& list);

}  // namespace vantor::CoreFoundation::Inputs
