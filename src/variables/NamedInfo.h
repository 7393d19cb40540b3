#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// One entry of a store: a positive entry id that never changes, the variable's name, and the
// variable once looked up (a reference into the store's per-kind lists).
class NamedInfo {
    VANTOR_SYSTEM_TYPE(NamedInfo)
public:
    NamedInfo() = default;
    explicit NamedInfo(int32_t entryId) : id(entryId) {}

    int32_t Id() const { return id; }
    const std::string& Name() const { return name; }
    void set_Name(std::string n) { name = std::move(n); }
    const std::shared_ptr<NamedVariable>& Variable() const { return variable; }
    void set_Variable(std::shared_ptr<NamedVariable> v) { variable = std::move(v); }

    // Persisted.
    int32_t id = 0;
    std::string name;
    // Not persisted.
    std::shared_ptr<NamedVariable> variable;
};

}  // namespace vantor::CoreFoundation
