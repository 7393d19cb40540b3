#include "engine/core/TypeRegistry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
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

TypeInfo& TypeRegistry::Add(std::string_view name, TypeKind kind, const TypeInfo* base) {
    if (byName_.empty()) {
        byName_.reserve(1024);
        byScriptName_.reserve(1024);
        ordered_.reserve(1024);
    }
    if (byName_.find(name) != byName_.end())
        throw InvalidOperationError("type '" + std::string(name) + "' is registered twice");
    auto t = std::make_unique<TypeInfo>();
    t->name.assign(name);
    // The script name is the simple name: the last part after a namespace separator.
    auto pos = name.rfind("::");
    t->scriptName.assign(pos == std::string_view::npos ? name : name.substr(pos + 2));
    t->kind = kind;
    t->base = base;
    TypeInfo& ref = *t;
    byName_.emplace(ref.name, std::move(t));
    byScriptName_.emplace(ref.scriptName, &ref);
    ordered_.push_back(&ref);
    return ref;
}

void* TypeRegistry::Allocate(size_t size, size_t align) {
    // Alignments are powers of two: the padding is a mask, not two divisions.
    auto pad = [&] { return size_t(-reinterpret_cast<uintptr_t>(arenaNext_)) & (align - 1); };
    if (!arenaNext_ || pad() + size > arenaLeft_) {
        // Blocks of 16 KiB: thousands of small callables in few allocations.
        const size_t block = std::max<size_t>(size + align, 16 * 1024);
        arenaBlocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(block));
        arenaNext_ = arenaBlocks_.back().get();
        arenaLeft_ = block;
    }
    const size_t skip = pad();
    std::byte* at = arenaNext_ + skip;
    arenaNext_ = at + size;
    arenaLeft_ -= skip + size;
    return at;
}

void* RegistryArenaAllocate(size_t size, size_t align) { return TypeRegistry::Instance().Allocate(size, align); }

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

const TypeInfo& TypeRegistry::DefineStatic(std::string_view name,
                                           const std::function<void(ClassBuilder<void>&)>& bind) {
    TypeInfo& t = Add(name, TypeKind::StaticLibrary, nullptr);
    ClassBuilder<void> b(t);
    bind(b);
    return t;
}

// A type's member lists get room for a typical type at their first member and are cut to size
// when its builder is done: they do not grow by doubling through every type's registration, and
// what is left over goes back to the allocator for the next type.
ClassBuilderBase::ClassBuilderBase(TypeInfo& t) : t_(t) {}

ClassBuilderBase::~ClassBuilderBase() {
    t_.properties.shrink_to_fit();
    t_.methods.shrink_to_fit();
    t_.constants.shrink_to_fit();
}

MethodInfo& ClassBuilderBase::MethodSlot(std::string_view name, bool isStatic) {
    for (auto& m : t_.methods)
        if (m.name == name && m.isStatic == isStatic) return m;
    if (t_.methods.capacity() == 0) t_.methods.reserve(32);
    MethodInfo& m = t_.methods.emplace_back();
    m.name.assign(name);
    m.isStatic = isStatic;
    return m;
}

void ClassBuilderBase::AddProperty(std::string_view name, PropertyInfo&& p) {
    for (auto& e : t_.properties)
        if (e.name == name) {
            e = std::move(p);
            e.name.assign(name);
            return;
        }
    if (t_.properties.capacity() == 0) t_.properties.reserve(32);
    PropertyInfo& e = t_.properties.emplace_back(std::move(p));
    e.name.assign(name);
}

void ClassBuilderBase::AddEvent(std::string_view name, EventInfo&& e) {
    EventInfo& added = t_.events.emplace_back(std::move(e));
    added.name.assign(name);
}

void ClassBuilderBase::AddConstant(std::string_view name, Variant&& value) {
    ConstantInfo& c = t_.constants.emplace_back();
    c.name.assign(name);
    c.value = std::move(value);
}

void ClassBuilderBase::SetScriptName(std::string_view name) { t_.scriptName.assign(name); }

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
