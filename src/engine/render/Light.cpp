#include "engine/render/Light.h"

#include <algorithm>

namespace vantor::engine {

namespace {
std::vector<Light*>& Lights() {
    static std::vector<Light*> l;
    return l;
}
}  // namespace

Light::~Light() { std::erase(Lights(), this); }
void Light::OnEnable() {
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
