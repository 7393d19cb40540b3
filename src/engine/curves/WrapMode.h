#pragma once
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

// What a curve or clip does outside its key range. Clamp and Once are the same mode.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::WrapMode, "WrapMode",
                 {{"Default", vantor::engine::WrapMode::Default},
                  {"Once", vantor::engine::WrapMode::Once},
                  {"Clamp", vantor::engine::WrapMode::Clamp},
                  {"Loop", vantor::engine::WrapMode::Loop},
                  {"PingPong", vantor::engine::WrapMode::PingPong},
                  {"ClampForever", vantor::engine::WrapMode::ClampForever}})
