/*
 * Numbers the component slots of a world object and registers the same names and values with the
 * type registry.
 */
#pragma once
#include <cstdint>

#include "engine/core/TypeRegistry.h"

namespace vantor::GameWorld {

// The six component slots of a world object; the value is the slot index.
enum class ComponentType : int32_t {
    // Lies outside the slot range, so it must not be used as an index.
    BASE = -1,
    MOVEMENT = 0,
    SKIN = 1,
    PENDANT = 2,
    ANIMATION = 3,
    EFFECT = 4,
    YINGZHI = 5,
    // One past the last slot, so it doubles as the slot count and has to match
    // BaseObject::componentsLength.
    MAX = 6,
};

}  // namespace vantor::GameWorld

VANTOR_ENUM_TYPE(vantor::GameWorld::ComponentType, "ComponentType",
                 {{"BASE", vantor::GameWorld::ComponentType::BASE},
                  {"MOVEMENT", vantor::GameWorld::ComponentType::MOVEMENT},
                  {"SKIN", vantor::GameWorld::ComponentType::SKIN},
                  {"PENDANT", vantor::GameWorld::ComponentType::PENDANT},
                  {"ANIMATION", vantor::GameWorld::ComponentType::ANIMATION},
                  {"EFFECT", vantor::GameWorld::ComponentType::EFFECT},
                  {"YINGZHI", vantor::GameWorld::ComponentType::YINGZHI},
                  {"MAX", vantor::GameWorld::ComponentType::MAX}})
