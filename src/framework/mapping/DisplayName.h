#pragma once
#include <string>

#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Editor marker: the name a class is listed under.
class DisplayName : public engine::Attribute {
public:
    explicit DisplayName(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

private:
    std::string name_;
};

}  // namespace vantor::CoreFoundation
