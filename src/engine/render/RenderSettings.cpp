/*
 * Keeps the scene's fog values in a per-runtime state slot and exposes them to C++ and scripts
 * through static accessors. Getters and setters all go through Fog(), so a value written from a
 * script is what the next C++ read returns, and the other way round.
 */
#include "engine/render/RenderSettings.h"

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaValueTypes.h"

namespace vantor::engine {

namespace {
struct RenderSettingsState {
    FogSettings fog;
};
StateSlot<RenderSettingsState> renderSettingsState;
// Looks the slot up on each call instead of caching a reference, so callers reach the state the
// slot currently gives.
FogSettings& Fog() { return renderSettingsState.Get("RenderSettings").fog; }
}  // namespace

VANTOR_STATE(kRenderSettingsState, "RenderSettings", renderSettingsState);

// Answers a reference to the live values, not a snapshot: a later set_fogDensity() shows through
// it. Copy the struct to keep the values of one moment.
const FogSettings& RenderSettings::fogSettings() { return Fog(); }
bool RenderSettings::fog() { return Fog().fog; }
void RenderSettings::set_fog(bool v) { Fog().fog = v; }
Color RenderSettings::fogColor() { return Fog().fogColor; }
void RenderSettings::set_fogColor(Color c) { Fog().fogColor = c; }
FogMode RenderSettings::fogMode() { return Fog().fogMode; }
void RenderSettings::set_fogMode(FogMode m) { Fog().fogMode = m; }
float RenderSettings::fogDensity() { return Fog().fogDensity; }
// The number is stored as given, with no clamping, and the distances below are treated alike. An
// end distance smaller than the start is therefore kept, and readers have to cope with it.
void RenderSettings::set_fogDensity(float v) { Fog().fogDensity = v; }
float RenderSettings::fogStartDistance() { return Fog().fogStartDistance; }
void RenderSettings::set_fogStartDistance(float v) { Fog().fogStartDistance = v; }
float RenderSettings::fogEndDistance() { return Fog().fogEndDistance; }
void RenderSettings::set_fogEndDistance(float v) { Fog().fogEndDistance = v; }

VANTOR_DEFINE_STATIC_LIBRARY(RenderSettings, "RenderSettings")
void RenderSettings::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<bool>("fog", &RenderSettings::fog, &RenderSettings::set_fog)
        .StaticProperty<Color>("fogColor", &RenderSettings::fogColor, &RenderSettings::set_fogColor)
        .StaticProperty<FogMode>("fogMode", &RenderSettings::fogMode, &RenderSettings::set_fogMode)
        .StaticProperty<float>("fogDensity", &RenderSettings::fogDensity, &RenderSettings::set_fogDensity)
        .StaticProperty<float>("fogStartDistance", &RenderSettings::fogStartDistance,
                               &RenderSettings::set_fogStartDistance)
        .StaticProperty<float>("fogEndDistance", &RenderSettings::fogEndDistance, &RenderSettings::set_fogEndDistance);
}

}  // namespace vantor::engine
