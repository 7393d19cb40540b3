#pragma once
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/TypeInfo.h"
#include "engine/core/VariantTraits.h"
#include "framework/values/Delegate.h"

namespace vantor::CoreFoundation {

// A value as a script handler receives it. Records that scripts see as classes overload
// ToScriptValue in their own namespace (found by argument-dependent lookup).
template <class T>
engine::Variant ToScriptValue(const T& v) {
    return engine::VariantTraits<std::decay_t<T>>::To(v);
}

// A static event as scripts see it: script functions are added and removed by identity, and each is
// called with the event's arguments. The event is looked up at each use (it is the runtime's).
template <class... A>
engine::EventInfo StaticScriptEvent(std::string name, Event<A...>& (*event)()) {
    using engine::CallablePtr;
    using engine::Variant;
    auto wrap = [](const CallablePtr& f) {
        return Delegate<void(A...)>::Script(f, [f](A... a) {
            Variant args[sizeof...(A) + 1] = {ToScriptValue(a)...};
            std::vector<Variant> results;
            f->Invoke(std::span<const Variant>(args, sizeof...(A)), results);
        });
    };
    engine::EventInfo e;
    e.name = std::move(name);
    e.isStatic = true;
    e.add = [event, wrap](void*, const CallablePtr& f) {
        if (f) event().Add(wrap(f));
    };
    e.remove = [event, wrap](void*, const CallablePtr& f) {
        if (f) event().Remove(wrap(f));
    };
    return e;
}

}  // namespace vantor::CoreFoundation
