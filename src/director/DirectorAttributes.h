#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"

namespace vantor::director {

// Data for the timeline editor, attached to the node classes and their fields; the runtime never
// reads it.

// Menu path of an item class and the track classes it may sit on.
struct DirectorGraphAttribute : engine::Attribute {
    DirectorGraphAttribute(std::string name, std::vector<const engine::TypeInfo*> tracks)
        : Name(std::move(name)), Tracks(std::move(tracks)) {}
    std::string Name;
    std::vector<const engine::TypeInfo*> Tracks;
};

// Menu name of a group or track class and the group classes it may sit under.
struct DirectorContainerAttribute : engine::Attribute {
    DirectorContainerAttribute(std::string name, std::vector<const engine::TypeInfo*> groups)
        : Name(std::move(name)), Groups(std::move(groups)) {}
    std::string Name;
    std::vector<const engine::TypeInfo*> Groups;
};

struct DirectorIconAttribute : engine::Attribute {
    explicit DirectorIconAttribute(std::string name) : Name(std::move(name)) {}
    std::string Name;
};

// The asset type an item works with.
struct DirectorGraphAssetAttribute : engine::Attribute {
    explicit DirectorGraphAssetAttribute(const engine::TypeInfo* type) : Type(type) {}
    const engine::TypeInfo* Type;
};

struct DirectorFieldValidateAttribute : engine::Attribute {};

// A field that must be set.
struct DirectorRequiredField : DirectorFieldValidateAttribute {};

// The editor's hint text for a field.
struct DirectorTooltipAttribute : engine::Attribute {
    explicit DirectorTooltipAttribute(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

// A field whose object must carry a component of `Type`.
struct DirectorCheckComponent : DirectorFieldValidateAttribute {
    DirectorCheckComponent(const engine::TypeInfo* type, bool checkTarget) : Type(type), CheckTarget(checkTarget) {}
    const engine::TypeInfo* Type;
    bool CheckTarget;
};

}  // namespace vantor::director
