#pragma once
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

// The easing curves of tweens: a normalised time 0..1 mapped to a normalised progress (which
// may overshoot for the back and elastic curves). Unset means "the tween's default" (OutQuad).
enum class Ease {
    Unset,
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
    Custom,  // a function or curve set on the tween
};

// How a tween repeats: from the start again, or back and forth.
enum class LoopType { Restart, Yoyo };

// The curve's value at t (clamped to 0..1). Unset eases as OutQuad; Custom as Linear.
float EaseValue(Ease ease, float t);

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(
    vantor::engine::Ease, "Ease",
    {{"Unset", vantor::engine::Ease::Unset},           {"Linear", vantor::engine::Ease::Linear},
     {"InSine", vantor::engine::Ease::InSine},         {"OutSine", vantor::engine::Ease::OutSine},
     {"InOutSine", vantor::engine::Ease::InOutSine},   {"InQuad", vantor::engine::Ease::InQuad},
     {"OutQuad", vantor::engine::Ease::OutQuad},       {"InOutQuad", vantor::engine::Ease::InOutQuad},
     {"InCubic", vantor::engine::Ease::InCubic},       {"OutCubic", vantor::engine::Ease::OutCubic},
     {"InOutCubic", vantor::engine::Ease::InOutCubic}, {"InQuart", vantor::engine::Ease::InQuart},
     {"OutQuart", vantor::engine::Ease::OutQuart},     {"InOutQuart", vantor::engine::Ease::InOutQuart},
     {"InQuint", vantor::engine::Ease::InQuint},       {"OutQuint", vantor::engine::Ease::OutQuint},
     {"InOutQuint", vantor::engine::Ease::InOutQuint}, {"InExpo", vantor::engine::Ease::InExpo},
     {"OutExpo", vantor::engine::Ease::OutExpo},       {"InOutExpo", vantor::engine::Ease::InOutExpo},
     {"InCirc", vantor::engine::Ease::InCirc},         {"OutCirc", vantor::engine::Ease::OutCirc},
     {"InOutCirc", vantor::engine::Ease::InOutCirc},   {"InElastic", vantor::engine::Ease::InElastic},
     {"OutElastic", vantor::engine::Ease::OutElastic}, {"InOutElastic", vantor::engine::Ease::InOutElastic},
     {"InBack", vantor::engine::Ease::InBack},         {"OutBack", vantor::engine::Ease::OutBack},
     {"InOutBack", vantor::engine::Ease::InOutBack},   {"InBounce", vantor::engine::Ease::InBounce},
     {"OutBounce", vantor::engine::Ease::OutBounce},   {"InOutBounce", vantor::engine::Ease::InOutBounce},
     {"Custom", vantor::engine::Ease::Custom}})
VANTOR_ENUM_TYPE(vantor::engine::LoopType, "LoopType",
                 {{"Restart", vantor::engine::LoopType::Restart}, {"Yoyo", vantor::engine::LoopType::Yoyo}})
