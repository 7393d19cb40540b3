/*
 * Registers the store items with the type registry and implements the hooks of those that do not
 * use the generic store base. The hooks share one pattern: OnCaching saves what the variable
 * holds, a later write replaces it, and OnRestoring puts the saved value back, so OnCaching has to
 * run before the other two. StoreTime also saves the value in OnPlay and returns it in OnStop; the
 * distance, condition and agent object items restore only through OnRestoring. A null variable
 * turns each of these hooks into a no-op as far as the variable is concerned.
 */
#include "director/items/StoreVariableClip.h"

#include "director/ItemHelpers.h"
#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"
#include "engine/runtime/Time.h"

namespace vantor::director {

namespace {
// Every Bind in these items passes through here, so the track type given to AddMenu is decided in
// this one place.
template <class C>
void GlobalMenu(engine::ClassBuilder<C>& b, const char* path) {
    AddMenu(b, path, {&DirectorGlobalTrack::StaticType()});
}
}  // namespace

// Fits only items derived from StoreVariableBase, whose inherited BindFields registers the four
// common fields. An item with other fields needs its own Bind, as StoreTime and those after it
// have.
#define VANTOR_STORE_ITEM_BIND(Name, Menu_)          \
    VANTOR_DEFINE_TYPE(Name, #Name)                  \
    void Name::Bind(engine::ClassBuilder<Name>& b) { \
        GlobalMenu(b, Menu_);                        \
        BindFields(b);                               \
    }

VANTOR_STORE_ITEM_BIND(StoreInt, "Variable/Store Int")
VANTOR_STORE_ITEM_BIND(StoreBool, "Variable/Store Bool")
VANTOR_STORE_ITEM_BIND(StoreString, "Variable/Store String")
VANTOR_STORE_ITEM_BIND(StoreVector2, "Variable/Store Vector2")
VANTOR_STORE_ITEM_BIND(StoreVector3, "Variable/Store Vector3")
VANTOR_STORE_ITEM_BIND(StoreVector4, "Variable/Store Vector4")
VANTOR_STORE_ITEM_BIND(StoreQuaternion, "Variable/Store Quaternion")
VANTOR_STORE_ITEM_BIND(StoreRect, "Variable/Store Rect")
VANTOR_STORE_ITEM_BIND(StoreObject, "Variable/Store Object")
VANTOR_STORE_ITEM_BIND(StoreEnum, "Variable/Store Enum")
VANTOR_STORE_ITEM_BIND(StoreFloat, "Variable/Store Float")
VANTOR_STORE_ITEM_BIND(StoreColor, "Variable/Store Color")

#undef VANTOR_STORE_ITEM_BIND

VANTOR_DEFINE_TYPE(StoreTime, "StoreTime")
void StoreTime::Bind(engine::ClassBuilder<StoreTime>& b) {
    GlobalMenu(b, "Variable/Store Time");
    // AddAttribute finds its field by the string given to Field, so renaming "reverse" means
    // changing both strings.
    b.Field("reverse", &StoreTime::reverse)
        .Field("variable", &StoreTime::variable)
        .Field("timeType", &StoreTime::timeType)
        .Field("originCache", &StoreTime::originCache)
        .Field("reverseCache", &StoreTime::reverseCache)
        .AddAttribute("reverse", std::make_shared<DirectorTooltipAttribute>("Whether to support reverse restore."));
}

VANTOR_DEFINE_TYPE(StoreDistance, "StoreDistance")
void StoreDistance::Bind(engine::ClassBuilder<StoreDistance>& b) {
    GlobalMenu(b, "Variable/Store Distance");
    // The two transform caches are kept out of serialization because OnCaching resolves them again
    // from the agents at each entry.
    b.Field("variable", &StoreDistance::variable)
        .Field("srcTransform", &StoreDistance::srcTransform)
        .Field("targetTransform", &StoreDistance::targetTransform)
        .Field("resultCache", &StoreDistance::resultCache)
        .Field("srcCache", &StoreDistance::srcCache, engine::PropNonSerialized)
        .Field("targetCache", &StoreDistance::targetCache, engine::PropNonSerialized)
        .AddAttribute("srcTransform", std::make_shared<DirectorCheckComponent>(&engine::Transform::StaticType(), false))
        .AddAttribute("targetTransform",
                      std::make_shared<DirectorCheckComponent>(&engine::Transform::StaticType(), false));
}

VANTOR_DEFINE_TYPE(StoreCondition, "StoreCondition")
void StoreCondition::Bind(engine::ClassBuilder<StoreCondition>& b) {
    GlobalMenu(b, "Variable/Store Condition");
    b.Field("variable", &StoreCondition::variable)
        .Field("source", &StoreCondition::source)
        .Field("resultCache", &StoreCondition::resultCache);
}

VANTOR_DEFINE_TYPE(StoreAgentObject, "StoreAgentObject")
void StoreAgentObject::Bind(engine::ClassBuilder<StoreAgentObject>& b) {
    GlobalMenu(b, "Variable/Store Agent Object");
    b.Field("variable", &StoreAgentObject::variable)
        .Field("agentObject", &StoreAgentObject::agentObject)
        .Field("resultCache", &StoreAgentObject::resultCache, engine::PropNonSerialized);
}

VANTOR_DEFINE_TYPE(StoreValue, "StoreValue")
void StoreValue::Bind(engine::ClassBuilder<StoreValue>& b) {
    GlobalMenu(b, "Variable/Store Value");
    b.Field("enter", &StoreValue::enter)
        .Field("stay", &StoreValue::stay)
        .Field("exit", &StoreValue::exit)
        .Field("reverseEnter", &StoreValue::reverseEnter)
        .Field("reverseExit", &StoreValue::reverseExit);
}

void StoreTime::OnPlay() {
    DirectorClip::OnPlay();
    // Marks originCache as belonging to this play. OnStop checks the flag, so a stop without a
    // preceding OnPlay does not write a stale or default origin.
    played_ = variable != nullptr;
    if (variable) originCache = variable->Value();
}

void StoreTime::OnCaching() {
    if (variable && Reverse()) reverseCache = variable->Value();
}

// The clip's own time is ignored: the value comes from the player or the engine clock. An unlisted
// timeType writes nothing.
void StoreTime::OnStay(float) {
    if (!variable) return;
    switch (timeType) {
        case TimeType::DirectorTime:
            // Without a player the variable keeps its last value instead of dropping to 0.
            if (player) variable->set_Value(player->PlaybackTime());
            break;
        case TimeType::Time: variable->set_Value(engine::Time::time()); break;
        case TimeType::DeltaTime: variable->set_Value(engine::Time::deltaTime()); break;
        case TimeType::UnscaledTime: variable->set_Value(engine::Time::unscaledTime()); break;
        case TimeType::UnscaledDeltaTime: variable->set_Value(engine::Time::unscaledDeltaTime()); break;
        default: break;
    }
}

void StoreTime::OnRestoring() {
    if (variable && Reverse()) variable->set_Value(reverseCache);
}

void StoreTime::OnStop() {
    // If the variable held 3 at play start and the clip last wrote 7.5, this returns it to 3,
    // whatever `reverse` says.
    if (variable && played_) variable->set_Value(originCache);
    // Cleared so that a second OnStop without a new OnPlay leaves the variable alone.
    played_ = false;
    DirectorClip::OnStop();
}

void StoreDistance::OnCaching() {
    if (variable) resultCache = variable->Value();
    // Assigning null when an agent is missing also drops the transform of an earlier entry, which
    // OnStay would otherwise go on measuring.
    srcCache = srcTransform ? srcTransform->To<engine::Transform>() : nullptr;
    targetCache = targetTransform ? targetTransform->To<engine::Transform>() : nullptr;
}

void StoreDistance::OnStay(float) {
    engine::Transform *a = srcCache.get(), *b = targetCache.get();
    // With either end missing the variable keeps its value; no distance of 0 is written.
    if (!a || !b || !variable) return;
    // Positions are read anew each time, so moving objects are followed. Ends at (0, 0, 0) and (3,
    // 4, 0) give 5.
    variable->SetValue(engine::Variant(engine::Vector3::Distance(a->position(), b->position())));
}

void StoreDistance::OnRestoring() {
    if (variable) variable->SetValue(engine::Variant(resultCache));
}

void StoreCondition::OnCaching() {
    if (variable) resultCache = variable->Value();
}

void StoreCondition::OnStay(float) {
    // A null source counts as a condition that holds, so true is written.
    if (variable) variable->SetValue(engine::Variant(source ? source->Test() : true));
}

void StoreCondition::OnRestoring() {
    if (variable) variable->SetValue(engine::Variant(resultCache));
}

void StoreAgentObject::OnCaching() {
    if (!variable) return;
    // The old object has to be saved before the next line overwrites it. The write sits in this
    // hook because the item has no OnStay, so it happens once per trigger; a null agent stores a
    // null reference.
    resultCache = variable->Value();
    variable->SetValue(engine::Variant(engine::ObjectRef(agentObject ? agentObject->Object() : nullptr)));
}

void StoreAgentObject::OnRestoring() {
    if (variable) variable->SetValue(engine::Variant(resultCache));
}

}  // namespace vantor::director
