/*
 * Holds the authoring options of a variable field: a category, a type and two switches, filled by
 * whichever constructor fits the options given.
 */
#pragma once
#include <string>

#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Marks a variable field for the authoring tool; nothing at run time reads it.
struct CustomNamedVariable : engine::Attribute {
    std::string Category;
    // A plain pointer that is not owned here; it stays null when the chosen constructor takes no
    // type.
    const engine::TypeInfo* Type = nullptr;
    bool OnlyVariable = false;
    bool HideSwitcher = false;

    // Being explicit, it keeps a lone bool from turning into an attribute by implicit conversion.
    explicit CustomNamedVariable(bool onlyVariable = false, bool hideSwitcher = false)
        : OnlyVariable(onlyVariable), HideSwitcher(hideSwitcher) {}
    CustomNamedVariable(std::string category, bool onlyVariable = false, bool hideSwitcher = false)
        : Category(std::move(category)), OnlyVariable(onlyVariable), HideSwitcher(hideSwitcher) {}
    CustomNamedVariable(const engine::TypeInfo* type, bool onlyVariable = false, bool hideSwitcher = false)
        : Type(type), OnlyVariable(onlyVariable), HideSwitcher(hideSwitcher) {}
    CustomNamedVariable(std::string category, const engine::TypeInfo* type, bool onlyVariable = false,
                        bool hideSwitcher = false)
        : Category(std::move(category)), Type(type), OnlyVariable(onlyVariable), HideSwitcher(hideSwitcher) {}
};

}  // namespace vantor::CoreFoundation
