#include "engine/scene/Component.h"

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

const std::string& Component::tag() const {
    static const std::string none;
    return owner_ ? owner_->tag() : none;
}

bool Component::CompareTag(std::string_view t) const { return owner_ && owner_->CompareTag(t); }

bool Component::ReceiveMessage(std::string_view method, std::span<const Variant> args) {
    // Only behaviours take messages, and only through methods their own types register: the
    // engine's members (GetComponent, SendMessage, ...) are not receivers.
    if (!IsA(Behaviour::StaticType())) return false;
    const MethodInfo* m = nullptr;
    for (const TypeInfo* t = &GetType(); t && t != &Behaviour::StaticType() && !m; t = t->base)
        for (auto& candidate : t->methods)
            if (candidate.name == method && !candidate.isStatic) {
                m = &candidate;
                break;
            }
    if (!m) return false;
    const MethodOverload* pick = nullptr;
    for (auto& o : m->overloads)
        if (o.InputCount() == args.size()) pick = &o;
    if (!pick)
        for (auto& o : m->overloads)
            if (o.InputCount() == 0) pick = &o;
    if (!pick) return false;
    std::vector<Variant> results;
    std::span<const Variant> use = pick->InputCount() == 0 ? std::span<const Variant>() : args;
    Lifecycle::Guarded(this, "message", [&] { pick->invoke(static_cast<Object*>(this), use, results); });
    return true;
}

VANTOR_DEFINE_TYPE(Component, "Component")
void Component::Bind(ClassBuilder<Component>& b) {
    b.Abstract()
        .Property("gameObject", &Component::gameObject)
        .Property("transform", &Component::transform)
        .Property("tag", &Component::tag)
        .Method("CompareTag", [](Component& c, const std::string& t) { return c.CompareTag(t); })
        .Method("GetComponent",
                [](Component& c, const std::string& type) -> Component* {
                    return c.gameObject() ? c.gameObject()->GetComponent(std::string_view(type)) : nullptr;
                })
        .Method("SendMessage",
                [](Component& c, const std::string& m, Variant arg) {
                    if (c.gameObject()) c.gameObject()->SendMessage(m, arg);
                })
        .Method("BroadcastMessage", [](Component& c, const std::string& m, Variant arg) {
            if (c.gameObject()) c.gameObject()->BroadcastMessage(m, arg);
        });
}

Behaviour::~Behaviour() {
    if (listIndex_ >= 0) Lifecycle::Unlist(this);
}

void Behaviour::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!owner_ || !owner_->activeInHierarchy() || !awoken_ || destroyed_) return;
    if (on) {
        if (!enableCalled_) Lifecycle::Enable(this);
    } else if (enableCalled_) {
        Lifecycle::Disable(this);
    }
}

RoutineHandle Behaviour::StartCoroutine(Routine r, ForeignValueHandler onForeign) {
    if (!owner_ || !owner_->activeInHierarchy())
        throw InvalidOperationError("cannot start a routine on '" + name() + "': its game object is inactive");
    return RoutineScheduler::Main().Start(std::move(r), this, std::move(onForeign));
}

void Behaviour::StopCoroutine(RoutineHandle h) { RoutineScheduler::Main().Stop(h); }

void Behaviour::StopAllCoroutines() {
    if (RoutineScheduler* m = RoutineScheduler::TryMain())
        m->StopAll(this);  // none: its routines went with the runtime
}

VANTOR_DEFINE_TYPE(Behaviour, "Behaviour")
void Behaviour::Bind(ClassBuilder<Behaviour>& b) {
    b.Abstract()
        .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled, PropSerialized)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled)
        .Method("StopAllCoroutines", &Behaviour::StopAllCoroutines);
}

}  // namespace vantor::engine
