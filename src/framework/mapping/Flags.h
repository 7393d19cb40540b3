/*
 * Holds an ordered list of label strings as one attribute; the constructor and the setter take the
 * vector by value and move it in.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Editor marker: several labels.
class Flags : public engine::Attribute {
public:
    explicit Flags(std::vector<std::string> names) : names_(std::move(names)) {}
    const std::vector<std::string>& Names() const { return names_; }
    void SetNames(std::vector<std::string> n) { names_ = std::move(n); }

private:
    std::vector<std::string> names_;
};

}  // namespace vantor::CoreFoundation
