#pragma once
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// A light source. The headless engine only keeps its settings for the pipeline to read.
class Light final : public Behaviour {
    VANTOR_OBJECT(Light, Behaviour)
public:
    Light() = default;
    ~Light() override;
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1;
    int cullingMask = -1;

    // Enabled lights on active nodes, in the order they were enabled.
    static const std::vector<Light*>& allLights();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::LightType, "LightType",
                 {{"Spot", vantor::engine::LightType::Spot},
                  {"Directional", vantor::engine::LightType::Directional},
                  {"Point", vantor::engine::LightType::Point}})
VANTOR_ENUM_TYPE(vantor::engine::LightShadows, "LightShadows",
                 {{"None", vantor::engine::LightShadows::None},
                  {"Hard", vantor::engine::LightShadows::Hard},
                  {"Soft", vantor::engine::LightShadows::Soft}})
