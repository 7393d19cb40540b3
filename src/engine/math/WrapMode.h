#pragma once

namespace vantor::engine {

// What a curve or clip does outside its key range. Clamp and Once are the same mode.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

}  // namespace vantor::engine
