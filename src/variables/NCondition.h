/*
 * Declares a condition made of comparisons and a mode that says how their results combine. Callers
 * fill it with Add, choose the mode and call Test, which reads both but changes neither. The mode
 * and the entries are the persisted state; each entry finds its left side by id and database, so
 * it follows the variable's current value and not the one it had when added.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "variables/NValue.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// With no entries And and Not pass while Or fails; Always and Never give their answer without
// looking at the entries.
enum class NConditionMode : int32_t { Always = 0, Never = 1, And = 2, Or = 3, Xor = 4, Not = 5 };
enum class CompareMethod : int32_t { Equal = 0, NotEqual = 1, Less = 2, LessEqual = 3, Greater = 4, GreaterEqual = 5 };

}  // namespace vantor::CoreFoundation

// These registrations stand at global scope with fully qualified names, so the namespace is closed
// before them and reopened after. A new enumerator needs a row here to be known by name.
VANTOR_ENUM_TYPE(vantor::CoreFoundation::NConditionMode, "CoreFoundation::NConditionMode",
                 {{"Always", vantor::CoreFoundation::NConditionMode::Always},
                  {"Never", vantor::CoreFoundation::NConditionMode::Never},
                  {"And", vantor::CoreFoundation::NConditionMode::And},
                  {"Or", vantor::CoreFoundation::NConditionMode::Or},
                  {"Xor", vantor::CoreFoundation::NConditionMode::Xor},
                  {"Not", vantor::CoreFoundation::NConditionMode::Not}})
VANTOR_ENUM_TYPE(vantor::CoreFoundation::CompareMethod, "CoreFoundation::CompareMethod",
                 {{"Equal", vantor::CoreFoundation::CompareMethod::Equal},
                  {"NotEqual", vantor::CoreFoundation::CompareMethod::NotEqual},
                  {"Less", vantor::CoreFoundation::CompareMethod::Less},
                  {"LessEqual", vantor::CoreFoundation::CompareMethod::LessEqual},
                  {"Greater", vantor::CoreFoundation::CompareMethod::Greater},
                  {"GreaterEqual", vantor::CoreFoundation::CompareMethod::GreaterEqual}})

namespace vantor::CoreFoundation {

// Comparisons of linked store variables (left) against operands (right), combined by a mode.
class NCondition {
    VANTOR_SYSTEM_TYPE(NCondition)
public:
    // One comparison. Tests run on a copy, so a stored entry never keeps a resolved variable.
    struct ConditionInfo {
        VANTOR_SYSTEM_TYPE(ConditionInfo)
    public:
        ConditionInfo() = default;
        ConditionInfo(CompareMethod method, engine::Object* database, int32_t id, std::shared_ptr<NValue> value);

        // May return null when the link does not resolve; Test then reports false.
        NamedVariable* GetLinkVariable() const;
        bool Test() const;

        // Persisted.
        CompareMethod method = CompareMethod::Equal;
        int32_t id = 0;
        engine::ObjectRef database;
        // The right operand, shared with whoever passed it to Add, so later changes to that object
        // affect the result. Null makes Test return false.
        std::shared_ptr<NValue> value;
        // Link cache.
        mutable int32_t idCache = -1;
        mutable std::shared_ptr<NamedVariable> variableCache;
    };

    NCondition() = default;

    NConditionMode Mode() const { return mode; }
    // A new condition starts at Always, so entries from Add have no effect until another mode is
    // set.
    void set_Mode(NConditionMode m) { mode = m; }
    // A left variable that keeps its own value is refused (logged); null sides are ignored.
    void Add(CompareMethod method, const NamedVariable* left, std::shared_ptr<NValue> right);
    // Keeps the mode: an And condition passes after this, an Or condition fails.
    void Clear() { conditions.clear(); }
    bool Test() const;

    // Persisted.
    NConditionMode mode = NConditionMode::Always;
    // Copying an NCondition copies these pointers, so both copies share the same entries and an
    // edit to one entry shows in both.
    std::vector<std::shared_ptr<ConditionInfo>> conditions;
};

}  // namespace vantor::CoreFoundation
