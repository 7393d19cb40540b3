#pragma once

// The registry hooks a registered class declares; the DEFINE macros in TypeRegistry.h define them.
namespace vantor::engine {
struct TypeInfo;
class TypeRegistry;
template <class T>
class ClassBuilder;
}  // namespace vantor::engine

// A plain C++ class visible to scripts and reflection (no engine Object base).
#define VANTOR_SYSTEM_TYPE(Type)                                                             \
public:                                                                                      \
    static const ::vantor::engine::TypeInfo& StaticType();                                   \
    static ::vantor::engine::TypeInfo* RegistryDeclare(::vantor::engine::TypeRegistry& reg); \
    static void RegistryBind(::vantor::engine::TypeInfo& t);                                 \
    static void Bind(::vantor::engine::ClassBuilder<Type>& b);

// A script static library (a class table without objects) whose members Type::Bind registers.
#define VANTOR_STATIC_LIBRARY()                                                              \
public:                                                                                      \
    static const ::vantor::engine::TypeInfo& StaticType();                                   \
    static ::vantor::engine::TypeInfo* RegistryDeclare(::vantor::engine::TypeRegistry& reg); \
    static void RegistryBind(::vantor::engine::TypeInfo& t);                                 \
    static void Bind(::vantor::engine::ClassBuilder<void>& b);
