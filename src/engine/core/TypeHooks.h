#pragma once

// The registry hooks a registered class declares; the DEFINE macros in TypeRegistry.h define them.
namespace vantor::engine {
struct TypeInfo;
class TypeRegistry;
template <class T>
class ClassBuilder;
}  // namespace vantor::engine

// Registration code runs once per process, at start-up: it is compiled for size and laid out
// together, apart from the code the frames run, so that start-up maps few pages of the program.
#define VANTOR_REGISTRATION [[gnu::cold]]

// A plain C++ class visible to scripts and reflection (no engine Object base).
#define VANTOR_SYSTEM_TYPE(Type)                                                                                 \
public:                                                                                                          \
    static const ::vantor::engine::TypeInfo& StaticType();                                                       \
    VANTOR_REGISTRATION static ::vantor::engine::TypeInfo* RegistryDeclare(::vantor::engine::TypeRegistry& reg); \
    VANTOR_REGISTRATION static void RegistryBind(::vantor::engine::TypeInfo& t);                                 \
    VANTOR_REGISTRATION static void Bind(::vantor::engine::ClassBuilder<Type>& b);

// A script static library (a class table without objects) whose members Type::Bind registers.
#define VANTOR_STATIC_LIBRARY()                                                                                  \
public:                                                                                                          \
    static const ::vantor::engine::TypeInfo& StaticType();                                                       \
    VANTOR_REGISTRATION static ::vantor::engine::TypeInfo* RegistryDeclare(::vantor::engine::TypeRegistry& reg); \
    VANTOR_REGISTRATION static void RegistryBind(::vantor::engine::TypeInfo& t);                                 \
    VANTOR_REGISTRATION static void Bind(::vantor::engine::ClassBuilder<void>& b);
