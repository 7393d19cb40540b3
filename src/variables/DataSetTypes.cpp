/*
 * Collects the data-set classes, their nested entry types and their list wrappers in one
 * TypeRegistration, with the nested types ahead of the set that owns them.
 */
#include "variables/DataSetTypes.h"

#include "engine/core/TypeRegistry.h"
#include "variables/UFullDataSet.h"

namespace vantor::variables {

void RegisterDataSetTypes() {
    engine::TypeRegistration r;
    r.AddAll<None, UDataSet::KeyValue, UDataSet::ObjectValue, UDataSet::EnumValue, UDataSet, UFullDataSet::UDataList>();
    r.AddAll<UFullDataSet::IntList, UFullDataSet::FloatList, UFullDataSet::BoolList, UFullDataSet::StringList,
             UFullDataSet::Vector2List, UFullDataSet::Vector3List, UFullDataSet::Vector4List,
             UFullDataSet::QuaternionList, UFullDataSet::RectList, UFullDataSet::ColorList, UFullDataSet::CurveList,
             UFullDataSet::GradientList, UFullDataSet::LayerMaskList, UFullDataSet::EnumList, UFullDataSet::ObjectList,
             UFullDataSet>();
    // Binds what both AddAll calls gathered, so a new type has to be added above.
    r.Bind();
}

}  // namespace vantor::variables
