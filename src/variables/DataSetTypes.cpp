#include "variables/DataSetTypes.h"

#include "variables/UFullDataSet.h"

namespace vantor::variables {

void RegisterDataSetTypes() {
    engine::EnumTraits<engine::WrapMode>::Type();
    engine::AnimationCurve::StaticType();
    engine::EnumTraits<engine::GradientMode>::Type();
    engine::Gradient::StaticType();
    CoreFoundation::USerializer::StaticType();
    engine::EnumTraits<None>::Type();
    UDataSet::KeyValue::StaticType();
    UDataSet::ObjectValue::StaticType();
    UDataSet::EnumValue::StaticType();
    UDataSet::StaticType();
    UFullDataSet::UDataList::StaticType();
    UFullDataSet::IntList::StaticType();
    UFullDataSet::FloatList::StaticType();
    UFullDataSet::BoolList::StaticType();
    UFullDataSet::StringList::StaticType();
    UFullDataSet::Vector2List::StaticType();
    UFullDataSet::Vector3List::StaticType();
    UFullDataSet::Vector4List::StaticType();
    UFullDataSet::QuaternionList::StaticType();
    UFullDataSet::RectList::StaticType();
    UFullDataSet::ColorList::StaticType();
    UFullDataSet::CurveList::StaticType();
    UFullDataSet::GradientList::StaticType();
    UFullDataSet::LayerMaskList::StaticType();
    UFullDataSet::EnumList::StaticType();
    UFullDataSet::ObjectList::StaticType();
    UFullDataSet::StaticType();
}

}  // namespace vantor::variables
