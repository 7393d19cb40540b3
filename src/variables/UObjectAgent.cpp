/*
 * Resolves the engine object an agent refers to and runs event agents. UObjectAgent::Object asks
 * GetFinder for a finder and passes it the agent's parameters; with no finder it answers the
 * object held in uObject. GetFinder makes a finder from finderName through a map of registered
 * finder classes, then keeps it for later calls. The map is shared state, rebuilt by FinderTypes
 * when the type registry's size changes. The Bind functions at the end register the classes, which
 * is what lets a finder be found by name.
 */
#include "variables/UObjectAgent.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "framework/reflection/ReflectHelper.h"
#include "variables/UEventAgent.h"
#include "variables/UOAChildFinder.h"
#include "variables/UOAFinderSettings.h"
#include "variables/UOANVariableFinder.h"

namespace vantor::CoreFoundation {

namespace {

// Climbs the base chain and checks the interfaces recorded at each level, so a class also counts
// when just its base registered the interface.
bool ImplementsFinder(const engine::TypeInfo& t) {
    for (const engine::TypeInfo* level = &t; level; level = level->base)
        for (const auto& i : level->interfaces)
            if (*i.type == typeid(IUObjectAgentFinder)) return true;
    return false;
}

// The registered class behind a plain object that knows its own class, with its full name.
template <class I>
std::string FullNameOf(const std::shared_ptr<I>& obj) {
    return obj ? ValueTypeInfo::FullNameOf(obj->DynamicType()) : std::string();
}

}  // namespace

// ---- finders ----

engine::Object* UOAGenericFinder::Find(const NValueArray& parameters) {
    // A live cached object is returned without looking at the parameters, so changed parameters
    // take effect only after Refresh or once that object is gone.
    if (engine::Object* cached = resultCache.get()) return cached;
    engine::Object* found = Get(parameters);
    resultCache = found;
    return found;
}

engine::Object* UOAChildFinder::Get(const NValueArray& parameters) {
    if (parameters.size() != 2) {
        Log::Error("UOAChildFinder request 2 parameter.");
        return nullptr;
    }
    engine::Transform* parent = nullptr;
    // A null parameter, an empty reference and an object that is not a Transform all leave parent
    // null, which turns the search into a scene-wide one.
    if (parameters[0]) {
        engine::Object* o = parameters[0]->ObjectValue().get();
        if (o && o->IsA<engine::Transform>()) parent = static_cast<engine::Transform*>(o);
    }
    const std::string path = parameters[1] ? parameters[1]->StringValue() : std::string();
    if (!parent) return engine::GameObject::Find(path);
    return parent->Find(path);
}

engine::Object* UOANVariableFinder::Find(const NValueArray& parameters) {
    if (parameters.empty() || !parameters[0]) return nullptr;
    return parameters[0]->ObjectValue().get();
}

// ---- object agent ----

UObjectAgent::UObjectAgent(std::shared_ptr<IUObjectAgentFinder> finder, NValueArray params)
    : parameters(std::move(params)) {
    // Without a finder the name and cache keep their defaults.
    if (!finder) return;
    finderName = FullNameOf(finder);
    finderCache = std::move(finder);
    lastFinderName = finderName;
}

void UObjectAgent::set_Finder(std::shared_ptr<IUObjectAgentFinder> finder) {
    // The name must be read before the move below empties the pointer. A null finder clears both
    // name and cache, so Object goes back to uObject.
    finderName = FullNameOf(finder);
    finderCache = std::move(finder);
    lastFinderName = finderName;
}

namespace {

// The finder types by full name, rebuilt when the type registry has grown.
struct UObjectAgentState {
    std::map<std::string, const engine::TypeInfo*, std::less<>> finders;
    size_t seen = 0;
};

engine::StateSlot<UObjectAgentState> uObjectAgentState;

}  // namespace

VANTOR_STATE(kUObjectAgentState, "UObjectAgent", uObjectAgentState);

const std::map<std::string, const engine::TypeInfo*, std::less<>>& UObjectAgent::FinderTypes() {
    UObjectAgentState& st = uObjectAgentState.Get("UObjectAgent");
    auto& finders = st.finders;
    size_t& seen = st.seen;
    const auto& types = engine::TypeRegistry::Instance().Types();
    // The registry's size serves as its version: with 40 types seen and 42 now, the map is
    // rebuilt; with equal counts it is reused. For two types with the same full name, emplace
    // keeps the first.
    if (seen != types.size()) {
        finders.clear();
        for (const engine::TypeInfo* t : types)
            if (ImplementsFinder(*t)) finders.emplace(ValueTypeInfo::FullNameOf(*t), t);
        seen = types.size();
    }
    return finders;
}

IUObjectAgentFinder* UObjectAgent::GetFinder() {
    if (finderCache) {
        // Outside the editor a cached finder is used without comparing names, so writing
        // finderName directly does not replace it. In the editor a changed name drops the cache
        // and the finder is made anew below.
        if (!engine::Application::isEditor() || lastFinderName == finderName) return finderCache.get();
        finderCache.reset();
    }
    if (finderName.empty()) return nullptr;
    const auto& finders = FinderTypes();
    auto it = finders.find(finderName);
    if (it == finders.end()) {
        // A registered class that is no finder is an authoring mistake worth a word; an unknown
        // name answers the held object silently.
        if (!finderWarned_ && ValueTypeInfo::FindType(finderName)) {
            finderWarned_ = true;
            Log::ErrorFormat("UObjectAgent: {0} is no object finder", finderName);
        }
        return nullptr;
    }
    // An abstract type or one without a factory leaves the variant empty; it then fails the kind
    // check and ends in the same error as a failed creation.
    engine::Variant made = it->second->isAbstract || !it->second->systemFactory
                               ? engine::Variant()
                               : ReflectHelper::CreateSystem(*it->second);
    IUObjectAgentFinder* finder = nullptr;
    if (made.kind() == engine::VariantKind::System)
        finder = it->second->As<IUObjectAgentFinder>(made.AsSystem().ptr.get());
    if (!finder) {
        // The flag is shared with the error above, so repeated calls do not flood the log, though
        // each call still tries again.
        if (!finderWarned_) {
            finderWarned_ = true;
            Log::ErrorFormat("UObjectAgent: the finder {0} cannot be made", finderName);
        }
        return nullptr;
    }
    // The pointer shares ownership of the created object while pointing at its finder interface,
    // so the cache keeps the whole object alive.
    finderCache = std::shared_ptr<IUObjectAgentFinder>(made.AsSystem().ptr, finder);
    lastFinderName = finderName;
    return finder;
}

engine::Object* UObjectAgent::Object() {
    // Once there is a finder its answer is final: a null result is returned as it is, and uObject
    // is not tried.
    if (IUObjectAgentFinder* f = GetFinder()) return f->Find(parameters);
    return uObject.get();
}

// ---- event agent ----

UEventAgent::UEventAgent(std::shared_ptr<IUEventAgentHandler> handler, NValueArray params)
    : parameters(std::move(params)) {
    set_Handler(std::move(handler));
}

void UEventAgent::set_Handler(std::shared_ptr<IUEventAgentHandler> handler) {
    // Taken before the move, as the handler is empty afterwards.
    handlerName = FullNameOf(handler);
    handlerCache = std::move(handler);
}

void UEventAgent::Dispatch() {
    if (!enable) return;
    // A handler takes precedence; returning here keeps nSetter from being invoked as well.
    if (handlerCache) return handlerCache->Execute(parameters);
    if (nSetter) nSetter->Invoke();
}

// ---- registration ----

void UOAGenericFinder::Bind(engine::ClassBuilder<UOAGenericFinder>& b) {
    b.Implements<IUObjectAgentFinder>().Method("Refresh", &UOAGenericFinder::Refresh);
}
VANTOR_DEFINE_SYSTEM_TYPE(UOAGenericFinder, "CoreFoundation::UOAGenericFinder", void)

void UOAChildFinder::Bind(engine::ClassBuilder<UOAChildFinder>& b) {
    // The declared count and order, a Transform and then a string, match what Get reads from
    // parameters[0] and parameters[1], so change them together.
    b.Implements<IUObjectAgentFinder>()
        .AddAttribute(std::make_shared<UOAFinderSettings>("Child Finder"))
        .AddAttribute(std::make_shared<UOAFinderParamTypes>(
            2, std::vector<ValueTypeInfo>{ValueTypeInfo::FromType(&engine::Transform::StaticType()),
                                          ValueTypeInfo::Of<std::string>()}));
}
VANTOR_DEFINE_SYSTEM_TYPE(UOAChildFinder, "CoreFoundation::UOAChildFinder", UOAGenericFinder)

void UOANVariableFinder::Bind(engine::ClassBuilder<UOANVariableFinder>& b) {
    b.Implements<IUObjectAgentFinder>()
        .AddAttribute(std::make_shared<UOAFinderSettings>("Named Variable"))
        .AddAttribute(std::make_shared<UOAFinderParamTypes>(
            1, std::vector<ValueTypeInfo>{ValueTypeInfo::FromType(&engine::Transform::StaticType())}));
}
VANTOR_DEFINE_SYSTEM_TYPE(UOANVariableFinder, "CoreFoundation::UOANVariableFinder", void)

void UObjectAgent::Bind(engine::ClassBuilder<UObjectAgent>& b) {
    // The finder cache is not registered here, so an agent filled through these fields gets its
    // finder from finderName on the first GetFinder.
    b.Field("uObject", &UObjectAgent::uObject)
        .Field("finderName", &UObjectAgent::finderName)
        .Field("parameters", &UObjectAgent::parameters)
        .Property("HasFinder", &UObjectAgent::HasFinder)
        .Method("Refresh", &UObjectAgent::Refresh);
}
VANTOR_DEFINE_SYSTEM_TYPE(UObjectAgent, "CoreFoundation::UObjectAgent", void)

void UEventAgent::Bind(engine::ClassBuilder<UEventAgent>& b) {
    b.Field("enable", &UEventAgent::enable)
        .Field("handlerName", &UEventAgent::handlerName)
        .Field("parameters", &UEventAgent::parameters)
        .Field("nSetter", &UEventAgent::nSetter)
        .Property("HasHandler", &UEventAgent::HasHandler)
        .Method("Dispatch", &UEventAgent::Dispatch)
        .Method("Optimize", &UEventAgent::Optimize);
}
VANTOR_DEFINE_SYSTEM_TYPE(UEventAgent, "CoreFoundation::UEventAgent", void)

}  // namespace vantor::CoreFoundation
