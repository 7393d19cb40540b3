#pragma once
#include <string>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace vantor::demo {

// Components of the demo content. Each logs what happens to it through the engine console.

// Logs its lifecycle; Update every `logEvery` frames.
class DemoLifecycleLogger : public engine::Behaviour {
    VANTOR_OBJECT(DemoLifecycleLogger, engine::Behaviour)
public:
    std::string label;
    int logEvery = 60;
    void OnPulse(int n);

protected:
    void Log(const std::string& what) const;
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;
};

// Turns its node about `axis`.
class DemoSpinner : public engine::Behaviour {
    VANTOR_OBJECT(DemoSpinner, engine::Behaviour)
public:
    float degreesPerSecond = 90;
    engine::Vector3 axis{0, 1, 0};

protected:
    void Update() override;
};

// Keeps its node at `target`'s position plus `offset`, looking at the target (after Update).
class DemoFollower : public engine::Behaviour {
    VANTOR_OBJECT(DemoFollower, engine::Behaviour)
public:
    engine::Transform* target = nullptr;
    engine::Vector3 offset{0, 1, -5};

protected:
    void LateUpdate() override;
};

// Every `interval` seconds, broadcasts "OnPulse" with the count to `receivers` (a routine).
class DemoPulse : public engine::Behaviour {
    VANTOR_OBJECT(DemoPulse, engine::Behaviour)
public:
    float interval = 1;
    std::vector<engine::GameObject*> receivers;
    int pulses = 0;

protected:
    void Start() override;
};

void RegisterDemoComponents();

}  // namespace vantor::demo
