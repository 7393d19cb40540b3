/*
 * Collects the variables library's types into one registration and binds them together at the end.
 * The order of the entries matters, so a new type goes after those it depends on.
 */
#include "variables/VariablesTypes.h"

#include "engine/core/TypeRegistry.h"

#include "variables/MutableValue.h"
#include "variables/NCondition.h"
#include "variables/NGetter.h"
#include "variables/NSetter.h"
#include "variables/NValue.h"
#include "variables/UEventAgent.h"
#include "variables/UOAChildFinder.h"
#include "variables/UOANVariableFinder.h"
#include "variables/UObjectAgent.h"
#include "variables/NSColor.h"
#include "variables/NSFloat.h"
#include "variables/NamedDatabaseAsset.h"
#include "variables/None.h"

namespace vantor::CoreFoundation {

void RegisterVariablesTypes() {
    engine::TypeRegistration r;
    r.AddAll<variables::None, NamedVariableType, MutableType, ScalableFloat::SourceType, ScalableColor::SourceType>();
    r.AddAll<MutableValue, ScalableFloat, ScalableColor, NamedVariable>();
    r.AddAll<NInt, NFloat, NBool, NString, NVector2, NVector3, NVector4, NQuaternion, NRect, NColor>();
    r.AddAll<NSFloat, NSColor, NObject, NEnum, NArray, NamedInfo, NamedDataSource, NamedDatabaseAsset>();
    // The nested EventCallState enumerations are listed apart from NGetterData and NSetterData and
    // ahead of them.
    r.AddAll<NConditionMode, CompareMethod, NGetterData::EventCallState, NSetterData::EventCallState>();
    r.AddAll<NValue, NCondition::ConditionInfo, NCondition, NGetterData, NGetter, NSetterData, NSetter>();
    r.AddAll<UOAGenericFinder, UOAChildFinder, UOANVariableFinder, UObjectAgent, UEventAgent>();
    // Comes after the last AddAll, so the registration holds the whole list when it is bound.
    r.Bind();
}

}  // namespace vantor::CoreFoundation
