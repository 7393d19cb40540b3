/*
 * Checks the ranges of the parts of a game id, packs them into npc and item ids, and registers the
 * four id libraries' static functions by name. Both GenID functions run their checks first and
 * then hand over to Build, which shifts the parts into place without checking them. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "world/BaseIDPolicy.h"

#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::GameWorld {

void BaseIDPolicy::CheckBaseType(uint8_t baseType) {
    // The base type has three bits in the id, so 7 is the largest value that fits.
    if (baseType > 7) throw ArgumentError("baseType超出取值范围:" + std::to_string(baseType));
}
void BaseIDPolicy::CheckSubType(uint8_t subType) {
    // Five bits hold the sub type. In an item id a sub type of 32 would land on bit 49 and turn
    // base type 2 into 3.
    if (subType >= 32) throw ArgumentError("subType超出取值范围:" + std::to_string(subType));
}
uint8_t BaseIDPolicy::MakeType(uint8_t baseType, uint8_t subType) {
    CheckBaseType(baseType);
    CheckSubType(subType);
    // Same layout as Type() reads from an id: base 1 and sub 7 give 39. The largest input, 7 and
    // 31, gives 255, so the cast loses nothing.
    return uint8_t(baseType * 32 + subType);
}

void NpcIDPolicy::CheckOrgID(int16_t orgID) {
    if (orgID < -2047 || orgID > 2047) throw ArgumentError("orgID超出取值范围:" + std::to_string(orgID));
}
int64_t NpcIDPolicy::GenID(uint8_t subType, int32_t classID, int16_t orgID) {
    CheckSubType(subType);
    CheckOrgID(orgID);
    return Build(1, subType, classID, orgID);
}

void ItemIDPolicy::CheckSceneUID(int16_t sceneUID) {
    if (sceneUID < -2047 || sceneUID > 2047) throw ArgumentError("orgID超出取值范围:" + std::to_string(sceneUID));
}
int64_t ItemIDPolicy::GenID(uint8_t subType, int32_t classID, int16_t sceneUID) {
    CheckSubType(subType);
    CheckSceneUID(sceneUID);
    // The sub type is stored and can be read through Type(), but SubType() answers 9 for an item
    // id whatever was passed here.
    return Build(2, subType, classID, sceneUID);
}

namespace {
// Binds the shared functions through P, so each derived library also offers them under its own
// name.
template <class P>
void BindBase(engine::ClassBuilder<void>& b) {
    b.StaticMethod("CheckBaseType", &P::CheckBaseType)
        .StaticMethod("CheckSubType", &P::CheckSubType)
        .StaticMethod("MakeType", &P::MakeType)
        .StaticMethod("Type", &P::Type)
        .StaticMethod("BaseType", &P::BaseType)
        .StaticMethod("SubType", &P::SubType)
        .StaticMethod("IsNpc", &P::IsNpc)
        .StaticMethod("IsItem", &P::IsItem)
        .StaticMethod("IsPlayer", &P::IsPlayer);
}
}  // namespace

VANTOR_DEFINE_STATIC_LIBRARY(BaseIDPolicy, "BaseIDPolicy")
void BaseIDPolicy::Bind(engine::ClassBuilder<void>& b) { BindBase<BaseIDPolicy>(b); }

VANTOR_DEFINE_STATIC_LIBRARY(NpcIDPolicy, "NpcIDPolicy")
void NpcIDPolicy::Bind(engine::ClassBuilder<void>& b) {
    BindBase<NpcIDPolicy>(b);
    b.StaticMethod("CheckOrgID", &NpcIDPolicy::CheckOrgID)
        .StaticMethod("GenID", &NpcIDPolicy::GenID)
        .StaticMethod("GetClassID", &NpcIDPolicy::GetClassID)
        .StaticMethod("GetOrgID", &NpcIDPolicy::GetOrgID);
}

VANTOR_DEFINE_STATIC_LIBRARY(ItemIDPolicy, "ItemIDPolicy")
void ItemIDPolicy::Bind(engine::ClassBuilder<void>& b) {
    BindBase<ItemIDPolicy>(b);
    b.StaticMethod("CheckSceneUID", &ItemIDPolicy::CheckSceneUID)
        .StaticMethod("GenID", &ItemIDPolicy::GenID)
        .StaticMethod("GetClassID", &ItemIDPolicy::GetClassID)
        .StaticMethod("GetSceneUID", &ItemIDPolicy::GetSceneUID);
}

VANTOR_DEFINE_STATIC_LIBRARY(SceneIDPolicy, "SceneIDPolicy")
void SceneIDPolicy::Bind(engine::ClassBuilder<void>& b) {
    b.StaticMethod("GenID", &SceneIDPolicy::GenID)
        .StaticMethod("GetLineNo", &SceneIDPolicy::GetLineNo)
        .StaticMethod("GetSceneNo", &SceneIDPolicy::GetSceneNo);
}

}  // namespace vantor::GameWorld
