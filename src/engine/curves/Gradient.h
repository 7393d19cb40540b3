#pragma once
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"

namespace vantor::engine {

struct GradientColorKey {
    Color color;
    float time = 0;
    constexpr GradientColorKey() = default;
    constexpr GradientColorKey(Color c, float t) : color(c), time(t) {}
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
    constexpr GradientAlphaKey() = default;
    constexpr GradientAlphaKey(float a, float t) : alpha(a), time(t) {}
};

// Blend interpolates between neighbouring keys; Fixed holds each key's value over the span that
// ends at it (the first key at or after t wins).
enum class GradientMode { Blend = 0, Fixed = 1 };

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::GradientMode, "GradientMode",
                 {{"Blend", vantor::engine::GradientMode::Blend}, {"Fixed", vantor::engine::GradientMode::Fixed}})

namespace vantor::engine {

// Colour over t in [0, 1], colour and alpha keyed separately. Defaults to opaque white.
class Gradient {
    // Colour keys travel as [r, g, b, time], alpha keys as [alpha, time].
    VANTOR_SYSTEM_TYPE(Gradient)
public:
    GradientMode mode = GradientMode::Blend;

    Gradient();
    // Keys are kept sorted by time (stable for equal times); times are clamped to [0, 1].
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }
    void set_colorKeys(std::vector<GradientColorKey> keys);
    void set_alphaKeys(std::vector<GradientAlphaKey> keys);

    // t is clamped to [0, 1]. No colour keys reads white, no alpha keys reads 1.
    Color Evaluate(float t) const;

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace vantor::engine
