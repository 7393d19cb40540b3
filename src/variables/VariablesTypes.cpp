#include "variables/VariablesTypes.h"

#include "variables/MutableValue.h"
#include "variables/NSColor.h"
#include "variables/NSFloat.h"
#include "variables/NamedDatabaseAsset.h"
#include "variables/None.h"

namespace vantor::CoreFoundation {

void RegisterVariablesTypes() {
    engine::EnumTraits<variables::None>::Type();
    engine::EnumTraits<LoopMode>::Type();
    engine::EnumTraits<NamedVariableType>::Type();
    engine::EnumTraits<MutableType>::Type();
    engine::EnumTraits<ScalableFloat::SourceType>::Type();
    engine::EnumTraits<ScalableColor::SourceType>::Type();
    MutableValue::StaticType();
    ScalableFloat::StaticType();
    ScalableColor::StaticType();
    NamedVariable::StaticType();
    NInt::StaticType();
    NFloat::StaticType();
    NBool::StaticType();
    NString::StaticType();
    NVector2::StaticType();
    NVector3::StaticType();
    NVector4::StaticType();
    NQuaternion::StaticType();
    NRect::StaticType();
    NColor::StaticType();
    NSFloat::StaticType();
    NSColor::StaticType();
    NObject::StaticType();
    NEnum::StaticType();
    NArray::StaticType();
    NamedInfo::StaticType();
    NamedDataSource::StaticType();
    NamedDatabaseAsset::StaticType();
}

}  // namespace vantor::CoreFoundation
