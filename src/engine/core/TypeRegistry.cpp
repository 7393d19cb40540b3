#include "engine/core/TypeRegistry.h"

#include <cxxabi.h>

#include <cstdlib>

namespace vantor::engine {

void ThrowUnregistered(std::string_view name) {
    throw InvalidOperationError(
        "type '" + std::string(name) +
        "' is used before it is registered: its library's Register...Types() must run at start-up");
}

void ThrowBaseUnregistered(std::string_view name, const std::type_info& base) {
    int status = 0;
    char* d = abi::__cxa_demangle(base.name(), nullptr, nullptr, &status);
    std::string baseName = status == 0 && d ? d : base.name();
    std::free(d);
    throw InvalidOperationError("type '" + std::string(name) + "' is registered before its base '" + baseName +
                                "': register the base first");
}

// Stays static: types register once per process and never change after start-up. Never taken
// apart: it owns nothing but memory, and destroying its thousands of members again took a tenth
// of a short run's exit; the process's end returns the memory.
TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry* const r = new TypeRegistry;
    return *r;
}

TypeInfo& TypeRegistry::Add(std::string name, TypeKind kind, const TypeInfo* base) {
    if (byName_.count(name)) throw InvalidOperationError("type '" + name + "' is registered twice");
    auto t = std::make_unique<TypeInfo>();
    t->name = name;
    // The script name is the simple name: the last part after a namespace separator.
    auto pos = name.rfind("::");
    t->scriptName = pos == std::string::npos ? name : name.substr(pos + 2);
    t->kind = kind;
    t->base = base;
    TypeInfo& ref = *t;
    byName_.emplace(std::move(name), std::move(t));
    byScriptName_.emplace(ref.scriptName, &ref);
    ordered_.push_back(&ref);
    return ref;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    if (auto it = byName_.find(name); it != byName_.end()) return it->second.get();
    if (auto it = byScriptName_.find(name); it != byScriptName_.end()) return it->second;
    return nullptr;
}

std::unique_ptr<Object> TypeRegistry::Create(std::string_view name) const {
    const TypeInfo* t = Find(name);
    if (!t) throw ArgumentError("unknown type '" + std::string(name) + "'");
    if (!t->factory) throw ArgumentError("type '" + std::string(name) + "' cannot be created by name");
    return t->factory();
}

const TypeInfo& TypeRegistry::DefineStatic(std::string name, const std::function<void(ClassBuilder<void>&)>& bind) {
    TypeInfo& t = Add(std::move(name), TypeKind::StaticLibrary, nullptr);
    ClassBuilder<void> b(t);
    bind(b);
    return t;
}

MethodInfo& ClassBuilderBase::MethodSlot(const std::string& name, bool isStatic) {
    for (auto& m : t_.methods)
        if (m.name == name && m.isStatic == isStatic) return m;
    t_.methods.push_back({name, isStatic, {}});
    return t_.methods.back();
}

void ClassBuilderBase::AddProperty(PropertyInfo p) {
    for (auto& e : t_.properties)
        if (e.name == p.name) {
            e = std::move(p);
            return;
        }
    t_.properties.push_back(std::move(p));
}

size_t MethodOverload::InputCount() const {
    size_t n = 0;
    for (auto& p : params) n += p.isOut ? 0 : 1;
    return n;
}

template <class V>
static auto FindIn(const TypeInfo* t, std::string_view n, V TypeInfo::*list) -> decltype(&(t->*list)[0]) {
    for (; t; t = t->base)
        for (auto& e : t->*list)
            if (e.name == n) return &e;
    return nullptr;
}

const PropertyInfo* TypeInfo::FindProperty(std::string_view n) const { return FindIn(this, n, &TypeInfo::properties); }
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const { return FindIn(this, n, &TypeInfo::methods); }
const EventInfo* TypeInfo::FindEvent(std::string_view n) const { return FindIn(this, n, &TypeInfo::events); }
const ConstantInfo* TypeInfo::FindConstant(std::string_view n) const { return FindIn(this, n, &TypeInfo::constants); }

const PropertyInfo* TypeInfo::FindPublicProperty(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& p : t->properties)
            if (p.name == n) return !p.isStatic() && p.isPublic() && !p.scriptHidden() ? &p : nullptr;
    return nullptr;
}

std::vector<const MethodOverload*> TypeInfo::PublicOverloads(std::string_view n) const {
    std::vector<const MethodOverload*> out;
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& m : t->methods)
            if (m.name == n && !m.isStatic)
                for (auto& o : m.overloads) out.push_back(&o);
    return out;
}

std::vector<const PropertyInfo*> TypeInfo::AllProperties() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
    std::vector<const PropertyInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& p : (*it)->properties) out.push_back(&p);
    return out;
}

Variant TypeInfo::GetProperty(void* self, std::string_view n) const {
    const PropertyInfo* p = FindProperty(n);
    if (!p) throw ArgumentError("type '" + name + "' has no property '" + std::string(n) + "'");
    if (!p->get) throw ArgumentError("property '" + name + "." + std::string(n) + "' cannot be read");
    return p->get(self);
}

void TypeInfo::SetProperty(void* self, std::string_view n, const Variant& v) const {
    const PropertyInfo* p = FindProperty(n);
    if (!p) throw ArgumentError("type '" + name + "' has no property '" + std::string(n) + "'");
    if (!p->set) throw ArgumentError("property '" + name + "." + std::string(n) + "' is read-only");
    p->set(self, v);
}

std::string TypeInfo::EnumName(int64_t value) const {
    for (auto& c : constants)
        if (c.value.kind() == VariantKind::Enum && c.value.AsEnum().value == value) return c.name;
    return {};
}

}  // namespace vantor::engine
