#pragma once
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Marks a list of object mappers with the classes a mapper in it may name (read by the editor).
class MapTypeAttribute : public engine::Attribute {
public:
    MapTypeAttribute(bool isFullMapMode, std::vector<const engine::TypeInfo*> group)
        : group_(std::move(group)), isFullMapMode_(isFullMapMode) {}
    MapTypeAttribute(std::string name, bool isFullMapMode, std::vector<const engine::TypeInfo*> group)
        : group_(std::move(group)), isFullMapMode_(isFullMapMode), name_(std::move(name)) {}

    const std::vector<const engine::TypeInfo*>& Group() const { return group_; }
    bool IsFullMapMode() const { return isFullMapMode_; }
    const std::string& Name() const { return name_; }

private:
    std::vector<const engine::TypeInfo*> group_;
    bool isFullMapMode_;
    std::string name_;
};

}  // namespace vantor::CoreFoundation
