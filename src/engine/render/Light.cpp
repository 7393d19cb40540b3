/*
 * Keeps the enabled lights in one list per runtime: the enable and disable hooks add and remove
 * the light, and allLights hands out that list itself, so it changes under a caller who enables or
 * disables lights while walking it.
 */
#include "engine/render/Light.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"

namespace vantor::engine {

namespace {
struct LightState {
    std::vector<Light*> enabled;
};
StateSlot<LightState> lightState;
std::vector<Light*>& Lights() { return lightState.Get("Lights").enabled; }
}  // namespace

VANTOR_STATE(kLightState, "Lights", lightState);

Light::~Light() {
    // TryGet may give null when the state does not exist, and then there is no list to leave.
    if (LightState* s = lightState.TryGet()) std::erase(s->enabled, this);
}
void Light::OnEnable() {
    // A light that is already listed keeps its place.
    if (std::find(Lights().begin(), Lights().end(), this) == Lights().end()) Lights().push_back(this);
}
void Light::OnDisable() { std::erase(Lights(), this); }
const std::vector<Light*>& Light::allLights() { return Lights(); }

VANTOR_DEFINE_TYPE(Light, "Light")
void Light::Bind(ClassBuilder<Light>& b) {
    b.Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("cullingMask", &Light::cullingMask);
}

}  // namespace vantor::engine
