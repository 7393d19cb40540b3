/*
 * Holds the shared part of named variables: following a link to a variable in a store, copying,
 * creating a variable by kind, and registering the classes. A variable with a positive id and a
 * database is a link; ResolveLink turns the database object into an INamedDatabase, asks it for
 * the id and caches the answer. Copy carries link and cache along, and the overrides for float and
 * the scalable types add their values. GetType and Create map the same thirteen kinds to classes
 * and must stay in step.
 */
#include "variables/NamedVariable.h"

#include <fmt/format.h>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "variables/INamedDatabase.h"
#include "variables/NArray.h"
#include "variables/NBool.h"
#include "variables/NColor.h"
#include "variables/NEnum.h"
#include "variables/NFloat.h"
#include "variables/NInt.h"
#include "variables/NObject.h"
#include "variables/NQuaternion.h"
#include "variables/NRect.h"
#include "variables/NSColor.h"
#include "variables/NSFloat.h"
#include "variables/NString.h"
#include "variables/NVector2.h"
#include "variables/NVector3.h"
#include "variables/NVector4.h"

namespace vantor::CoreFoundation {

using engine::ClassBuilder;
using engine::PropNonSerialized;
using engine::Variant;

// The {} format gives the shortest text that reads back as the same float, so 0.1f prints as 0.1.
std::string detail::FloatText(float f) { return fmt::format("{}", f); }

// The object's registered type finds the interface, starting from an untyped pointer. A direct
// cast of that pointer would be wrong for a class such as NamedDatabaseAsset, where INamedDatabase
// comes in through a second base at another address. A null object gives null.
INamedDatabase* AsNamedDatabase(engine::Object* obj) {
    return obj ? obj->GetType().As<INamedDatabase>(static_cast<void*>(obj)) : nullptr;
}

// Takes the raw id, which is negative for a variable that a store owns. The cached target belonged
// to the old id, so it is dropped.
void NamedVariable::set_Id(int32_t rawId) {
    id = rawId;
    variableCache.reset();
}

// Returns the link's target, or null when there is no link, no store or no such variable. The
// cache counts only for the same id and the same database object: with id 5, the first call asks
// the store, later calls return the cached variable, and pointing database at another store makes
// the next call ask that one. The pointer is borrowed from variableCache, so it must not be kept
// past a change of the link.
NamedVariable* NamedVariable::ResolveLink() const {
    if (id <= 0) return nullptr;
    engine::Object* db = database.get();
    INamedDatabase* store = AsNamedDatabase(db);
    if (!store) return nullptr;
    if (variableCache && id == idCache && cacheDb_.get() == db) return variableCache.get();
    variableCache = store->GetVariable(id);
    cacheDb_ = db;
    // A miss leaves the cache empty, so the next call asks the store again and finds a variable
    // added in the meantime.
    if (!variableCache) return nullptr;
    idCache = id;
    return variableCache.get();
}

// Copies the link and its cache but no value, which is left to the typed classes. The raw id goes
// over with its sign, and taking idCache, cacheDb_ and variableCache together keeps the copied
// cache consistent. A null source changes nothing.
void NamedVariable::Copy(const NamedVariable* source) {
    if (!source) return;
    id = source->id;
    idCache = source->idCache;
    database = source->database;
    variableCache = source->variableCache;
    cacheDb_ = source->cacheDb_;
}

// Boxes the target and uses the Variant overload, so both ways of calling compare by the same
// rules.
int32_t NamedVariable::CompareTo(const std::shared_ptr<NamedVariable>& target) const {
    return CompareTo(engine::VariantTraits<std::shared_ptr<NamedVariable>>::To(target));
}

// There is no default case, so a number outside the enum falls through to null. The returned
// pointer refers to a static type and is not owned by the caller.
const engine::TypeInfo* NamedVariable::GetType(NamedVariableType kind) {
    switch (kind) {
        case NamedVariableType::Int: return &NInt::StaticType();
        case NamedVariableType::Float: return &NFloat::StaticType();
        case NamedVariableType::Bool: return &NBool::StaticType();
        case NamedVariableType::String: return &NString::StaticType();
        case NamedVariableType::Vector2: return &NVector2::StaticType();
        case NamedVariableType::Vector3: return &NVector3::StaticType();
        case NamedVariableType::Vector4: return &NVector4::StaticType();
        case NamedVariableType::Quaternion: return &NQuaternion::StaticType();
        case NamedVariableType::Rect: return &NRect::StaticType();
        case NamedVariableType::Color: return &NColor::StaticType();
        case NamedVariableType::Object: return &NObject::StaticType();
        case NamedVariableType::Enum: return &NEnum::StaticType();
        case NamedVariableType::Array: return &NArray::StaticType();
    }
    return nullptr;
}

// Returns a new variable with its default constructor's state and no id from a store; AddVariable
// assigns that. The scalable classes are not created here: Float gives a plain NFloat and Color a
// plain NColor. An unknown kind gives null, which the caller must check.
std::shared_ptr<NamedVariable> NamedVariable::Create(NamedVariableType kind) {
    switch (kind) {
        case NamedVariableType::Int: return std::make_shared<NInt>();
        case NamedVariableType::Float: return std::make_shared<NFloat>();
        case NamedVariableType::Bool: return std::make_shared<NBool>();
        case NamedVariableType::String: return std::make_shared<NString>();
        case NamedVariableType::Vector2: return std::make_shared<NVector2>();
        case NamedVariableType::Vector3: return std::make_shared<NVector3>();
        case NamedVariableType::Vector4: return std::make_shared<NVector4>();
        case NamedVariableType::Quaternion: return std::make_shared<NQuaternion>();
        case NamedVariableType::Rect: return std::make_shared<NRect>();
        case NamedVariableType::Color: return std::make_shared<NColor>();
        case NamedVariableType::Object: return std::make_shared<NObject>();
        case NamedVariableType::Enum: return std::make_shared<NEnum>();
        case NamedVariableType::Array: return std::make_shared<NArray>();
    }
    return nullptr;
}

// A source of another kind has no float to give, so only its link is copied and this variable's
// own value stays as it was.
void NFloat::Copy(const NamedVariable* source) {
    if (!source) return;
    if (source->kind() == NamedVariableType::Float) Base::Copy(source);
    else NamedVariable::Copy(source);
}

// Accepts only another NSFloat. A null pointer or a plain NFloat fails the cast and leaves this
// variable untouched, link included.
void NSFloat::Copy(const NamedVariable* source) {
    auto* s = dynamic_cast<const NSFloat*>(source);
    if (!s) return;
    NFloat::Copy(source);
    // Makes a separate ScalableFloat, so setting a field such as min on the copy does not alter
    // the source. A source without one clears this one too.
    sValue = s->sValue ? std::make_shared<ScalableFloat>(*s->sValue) : nullptr;
}

// Follows the same rule as NSFloat: a source that is not an NSColor is ignored, and the copy gets
// its own ScalableColor object.
void NSColor::Copy(const NamedVariable* source) {
    auto* s = dynamic_cast<const NSColor*>(source);
    if (!s) return;
    NColor::Copy(source);
    sValue = s->sValue ? std::make_shared<ScalableColor>(*s->sValue) : nullptr;
}

// ---- registration -------------------------------------------------------------------------

void NamedVariable::Bind(ClassBuilder<NamedVariable>& b) {
    // Only id and database are saved; the cache fields are marked as not serialized, since
    // ResolveLink can fill them again after loading. The GetLinkedVariable wrapper makes the call
    // first, because that refreshes the cache, and then returns variableCache, so the caller gets
    // a shared pointer rather than a borrowed one.
    b.Implements<IValue<>>()
        .Field("id", &NamedVariable::id)
        .Field("database", &NamedVariable::database)
        .Field("idCache", &NamedVariable::idCache, PropNonSerialized)
        .Field("variableCache", &NamedVariable::variableCache, PropNonSerialized)
        .Property("Id", &NamedVariable::Id, &NamedVariable::set_Id)
        .Property("LinkMode", &NamedVariable::LinkMode)
        .Property("Database", [](NamedVariable& v) { return v.database; })
        .Property("Type", &NamedVariable::Type)
        .Method("GetValue", [](NamedVariable& v) { return v.GetValue(); })
        .Method("SetValue", [](NamedVariable& v, Variant x) { v.SetValue(x); })
        .Method(
            "GetLinkedVariable",
            [](NamedVariable& v) { return v.GetLinkedVariable() ? v.variableCache : std::shared_ptr<NamedVariable>(); })
        .Method("Clone", [](NamedVariable& v) { return v.Clone(); })
        .Method("Copy", [](NamedVariable& v, std::shared_ptr<NamedVariable> s) { v.Copy(s.get()); })
        .Method("CompareTo", [](NamedVariable& v, Variant t) { return v.CompareTo(t); })
        .Method("ToString", [](NamedVariable& v) { return v.ToString(); });
}
VANTOR_DEFINE_SYSTEM_TYPE(NamedVariable, "CoreFoundation::NamedVariable", void)

// Each value kind: its persisted `value` and the typed Value property.
#define VANTOR_VALUE_KIND(K, T)                                                              \
    void K::Bind(ClassBuilder<K>& b) {                                                       \
        b.Field("value", static_cast<T K::*>(&K::value))                                     \
            .Property(                                                                       \
                "Value", [](K& v) { return v.Value(); }, [](K& v, T x) { v.set_Value(x); }); \
    }                                                                                        \
    VANTOR_DEFINE_SYSTEM_TYPE(K, "CoreFoundation::" #K, NamedVariable)

VANTOR_VALUE_KIND(NInt, int32_t)
VANTOR_VALUE_KIND(NFloat, float)
VANTOR_VALUE_KIND(NBool, bool)
VANTOR_VALUE_KIND(NString, std::string)
VANTOR_VALUE_KIND(NVector2, engine::Vector2)
VANTOR_VALUE_KIND(NVector3, engine::Vector3)
VANTOR_VALUE_KIND(NVector4, engine::Vector4)
VANTOR_VALUE_KIND(NQuaternion, engine::Quaternion)
VANTOR_VALUE_KIND(NRect, engine::Rect)
VANTOR_VALUE_KIND(NColor, engine::Color)
#undef VANTOR_VALUE_KIND

void NSFloat::Bind(ClassBuilder<NSFloat>& b) {
    // Adds only what NFloat lacks, as the plain value is registered there. The timed read is
    // called GetValueAt because NamedVariable already registers a GetValue without an argument.
    b.Field("sValue", &NSFloat::sValue).Method("GetValueAt", [](NSFloat& v, float t) { return v.GetValue(t); });
}
VANTOR_DEFINE_SYSTEM_TYPE(NSFloat, "CoreFoundation::NSFloat", NFloat)

void NSColor::Bind(ClassBuilder<NSColor>& b) {
    // Mirrors NSFloat, with NColor as the registered parent that brings the plain colour value.
    b.Field("sValue", &NSColor::sValue).Method("GetValueAt", [](NSColor& v, float t) { return v.GetValue(t); });
}
VANTOR_DEFINE_SYSTEM_TYPE(NSColor, "CoreFoundation::NSColor", NColor)

void ScalableFloat::Bind(ClassBuilder<ScalableFloat>& b) {
    // Names that differ only in case are separate: the fields value, min and max give the stored
    // numbers, while Value, Min and Max go through the accessor methods.
    b.Field("type", &ScalableFloat::type)
        .Field("curve1", &ScalableFloat::curve1)
        .Field("curve2", &ScalableFloat::curve2)
        .Field("value", &ScalableFloat::value)
        .Field("min", &ScalableFloat::min)
        .Field("max", &ScalableFloat::max)
        .Property(
            "Value", [](ScalableFloat& s) { return s.Value(); }, [](ScalableFloat& s, float v) { s.set_Value(v); })
        .Property("Min", &ScalableFloat::Min, &ScalableFloat::set_Min)
        .Property("Max", &ScalableFloat::Max, &ScalableFloat::set_Max)
        .Method("GetValue", [](ScalableFloat& s, float t) { return s.GetValue(t); });
}
VANTOR_DEFINE_SYSTEM_TYPE(ScalableFloat, "CoreFoundation::ScalableFloat", void)

void ScalableColor::Bind(ClassBuilder<ScalableColor>& b) {
    // As with ScalableFloat, value is the stored field and Value goes through the accessors, while
    // GetValue takes the position t.
    b.Field("type", &ScalableColor::type)
        .Field("mode", &ScalableColor::mode)
        .Field("value", &ScalableColor::value)
        .Field("gradient1", &ScalableColor::gradient1)
        .Field("gradient2", &ScalableColor::gradient2)
        .Property(
            "Value", [](ScalableColor& s) { return s.Value(); },
            [](ScalableColor& s, engine::Color v) { s.set_Value(v); })
        .Method("GetValue", [](ScalableColor& s, float t) { return s.GetValue(t); });
}
VANTOR_DEFINE_SYSTEM_TYPE(ScalableColor, "CoreFoundation::ScalableColor", void)

}  // namespace vantor::CoreFoundation
