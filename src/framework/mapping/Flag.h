#pragma once
#include <string>

#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Editor marker: a label for a type, enumeration or member.
class Flag : public engine::Attribute {
public:
    explicit Flag(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

private:
    std::string name_;
};

}  // namespace vantor::CoreFoundation
