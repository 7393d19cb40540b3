#include "main/DemoComponents.h"

#include <fmt/format.h>

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::demo {

using namespace vantor::engine;

void DemoLifecycleLogger::Log(const std::string& what) const {
    Console::Log(fmt::format("[{}] {}", label.empty() ? gameObject()->name() : label, what));
}
void DemoLifecycleLogger::Awake() { Log("Awake"); }
void DemoLifecycleLogger::OnEnable() { Log("OnEnable"); }
void DemoLifecycleLogger::Start() { Log("Start"); }
void DemoLifecycleLogger::Update() {
    if (logEvery > 0 && Time::frameCount() % logEvery == 0)
        Log(fmt::format("Update frame {} at {:.2f} s, position ({:.2f}, {:.2f}, {:.2f})", Time::frameCount(),
                        Time::time(), transform()->position().x, transform()->position().y, transform()->position().z));
}
void DemoLifecycleLogger::OnDisable() { Log("OnDisable"); }
void DemoLifecycleLogger::OnDestroy() { Log("OnDestroy"); }
void DemoLifecycleLogger::OnApplicationQuit() { Log("OnApplicationQuit"); }
void DemoLifecycleLogger::OnPulse(int n) { Log(fmt::format("pulse {}", n)); }

void DemoSpinner::Update() { transform()->Rotate(axis, degreesPerSecond * Time::deltaTime(), Space::Self); }

void DemoFollower::LateUpdate() {
    if (!target) return;
    transform()->set_position(target->position() + offset);
    transform()->LookAt(target);
}

namespace {

Routine Pulse(DemoPulse* self, Ref<DemoPulse> alive) {
    while (alive) {
        co_await WaitForSeconds(self->interval);
        if (!alive) co_return;
        ++self->pulses;
        for (GameObject* g : self->receivers)
            if (Ref<GameObject>(g)) g->BroadcastMessage("OnPulse", Variant(self->pulses));
    }
}

}  // namespace

void DemoPulse::Start() {
    if (interval > 0) StartCoroutine(Pulse(this, Ref<DemoPulse>(this)));
}

VANTOR_DEFINE_TYPE(DemoLifecycleLogger, "DemoLifecycleLogger")
void DemoLifecycleLogger::Bind(ClassBuilder<DemoLifecycleLogger>& b) {
    b.Field("label", &DemoLifecycleLogger::label)
        .Field("logEvery", &DemoLifecycleLogger::logEvery)
        .Method("OnPulse", &DemoLifecycleLogger::OnPulse);
}

VANTOR_DEFINE_TYPE(DemoSpinner, "DemoSpinner")
void DemoSpinner::Bind(ClassBuilder<DemoSpinner>& b) {
    b.Field("degreesPerSecond", &DemoSpinner::degreesPerSecond).Field("axis", &DemoSpinner::axis);
}

VANTOR_DEFINE_TYPE(DemoFollower, "DemoFollower")
void DemoFollower::Bind(ClassBuilder<DemoFollower>& b) {
    b.Field("target", &DemoFollower::target).Field("offset", &DemoFollower::offset);
}

VANTOR_DEFINE_TYPE(DemoPulse, "DemoPulse")
void DemoPulse::Bind(ClassBuilder<DemoPulse>& b) {
    b.Field("interval", &DemoPulse::interval)
        .Field("receivers", &DemoPulse::receivers)
        .Field("pulses", &DemoPulse::pulses, PropNone);
}

void RegisterDemoComponents() { engine::RegisterTypes<DemoLifecycleLogger, DemoSpinner, DemoFollower, DemoPulse>(); }

}  // namespace vantor::demo
