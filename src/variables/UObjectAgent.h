#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "variables/IUObjectAgentFinder.h"

namespace vantor::CoreFoundation {

// Names a scene object that may exist only at run time: an object held directly, or a finder
// class (by full name) that produces it from parameters. Each agent makes and keeps its own
// finder on first use.
class UObjectAgent {
    VANTOR_SYSTEM_TYPE(UObjectAgent)
public:
    UObjectAgent() = default;
    explicit UObjectAgent(engine::Object* obj) : uObject(obj) {}
    UObjectAgent(std::shared_ptr<IUObjectAgentFinder> finder, NValueArray params);
    UObjectAgent(const UObjectAgent&) = delete;
    UObjectAgent& operator=(const UObjectAgent&) = delete;

    engine::Object* Object();
    void set_Object(engine::Object* obj) { uObject = obj; }
    engine::Object* Find() { return Object(); }
    template <class T>
    T* To() {
        engine::Object* o = Object();
        return o && o->IsA(T::StaticType()) ? static_cast<T*>(o) : nullptr;
    }
    IUObjectAgentFinder* Finder() { return GetFinder(); }
    void set_Finder(std::shared_ptr<IUObjectAgentFinder> finder);
    const NValueArray& Parameters() const { return parameters; }
    void set_Parameters(NValueArray p) { parameters = std::move(p); }
    bool HasFinder() const { return !finderName.empty(); }
    // Clears a made finder's result cache; makes no finder.
    void Refresh() {
        if (finderCache) finderCache->Refresh();
    }
    IUObjectAgentFinder* GetFinder();

    // Every registered class that implements IUObjectAgentFinder (abstract ones too), by full
    // name; built on first use and again when more types were registered since.
    static const std::map<std::string, const engine::TypeInfo*, std::less<>>& FinderTypes();

    // Persisted.
    engine::ObjectRef uObject;
    std::string finderName;
    NValueArray parameters;
    // This agent's own finder.
    std::shared_ptr<IUObjectAgentFinder> finderCache;
    std::string lastFinderName;

private:
    bool finderWarned_ = false;
};

}  // namespace vantor::CoreFoundation
