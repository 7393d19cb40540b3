/*
 * Declares the fog values, their defaults and the static accessors that share them. A caller can
 * read one value at a time or take the whole set through fogSettings().
 */
#pragma once
#include <cstdint>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"

namespace vantor::engine {

// Numbering starts at 1, so a zeroed FogMode matches none of the named modes.
enum class FogMode : int32_t { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

// The scene's fog as every camera's frame sees it (recorded with each camera's set-up).
struct FogSettings {
    // Fog starts switched off. The switch is independent of the other fields, so turning it off
    // and on again keeps the colour, mode and distances.
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
};

// The scene-wide render values (one set per runtime).
class RenderSettings {
    VANTOR_STATIC_LIBRARY()
public:
    static const FogSettings& fogSettings();
    static bool fog();
    static void set_fog(bool v);
    static Color fogColor();
    static void set_fogColor(Color c);
    static FogMode fogMode();
    static void set_fogMode(FogMode m);
    static float fogDensity();
    static void set_fogDensity(float v);
    static float fogStartDistance();
    static void set_fogStartDistance(float v);
    static float fogEndDistance();
    static void set_fogEndDistance(float v);
};

}  // namespace vantor::engine

// Stands outside the namespace, which is why the names are written in full.
VANTOR_ENUM_TYPE(vantor::engine::FogMode, "FogMode",
                 {{"Linear", vantor::engine::FogMode::Linear},
                  {"Exponential", vantor::engine::FogMode::Exponential},
                  {"ExponentialSquared", vantor::engine::FogMode::ExponentialSquared}})
