/*
 * Decides whether a set of comparisons passes. Add stores each one as the id and database of a
 * linked variable plus a right operand, not as a pointer to the variable. Test looks the variable
 * up again on each run, compares the two sides and folds the results under the mode. A comparison
 * with a missing side, or with sides of different types, counts as failed, and under Not a failed
 * comparison is what lets the whole condition pass.
 */
#include "variables/NCondition.h"

#include "engine/core/Object.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

NCondition::ConditionInfo::ConditionInfo(CompareMethod m, engine::Object* db, int32_t entryId,
                                         std::shared_ptr<NValue> right)
    : method(m), id(entryId), database(db), value(std::move(right)) {}

// Hands both caches to the resolver, which is why they are mutable: this method and Test stay
// const.
NamedVariable* NCondition::ConditionInfo::GetLinkVariable() const {
    return ResolveOperandLink(id, database, idCache, variableCache);
}

bool NCondition::ConditionInfo::Test() const {
    NamedVariable* left = GetLinkVariable();
    if (!left || !value) return false;
    // Checked before CompareTo, so the comparison below sees two operands of the same variable
    // type.
    if (value->Type() != left->Type()) {
        Log::Warning("The left type of this condition does not equal the right type.");
        return false;
    }
    const int32_t r = value->CompareTo(static_cast<const IValue<>*>(left));
    // kNotEqual says the values differ without saying which is larger. Equal and NotEqual can
    // still be answered from it, but the four ordering methods cannot, so they fail with a
    // warning.
    const bool ordering = method == CompareMethod::Less || method == CompareMethod::LessEqual ||
                          method == CompareMethod::Greater || method == CompareMethod::GreaterEqual;
    if (r == kNotComparable || (r == kNotEqual && ordering)) {
        Log::Warning("The current condition is not support!");
        return false;
    }
    // r compares the right side with the left: positive when the left side is smaller.
    switch (method) {
        // With left 3 and right 5, r is positive: NotEqual, Less and LessEqual hold, the others
        // fail.
        case CompareMethod::Equal: return r == 0;
        case CompareMethod::NotEqual: return r != 0;
        case CompareMethod::Less: return r > 0;
        case CompareMethod::LessEqual: return r >= 0;
        case CompareMethod::Greater: return r < 0;
        case CompareMethod::GreaterEqual: return r <= 0;
    }
    return true;
}

void NCondition::Add(CompareMethod method, const NamedVariable* left, std::shared_ptr<NValue> right) {
    if (!left || !right) return;
    // A negative id marks a variable that holds its own value, so there is no database entry to
    // find it by later.
    if (left->id < 0) {
        Log::Error("Condition left value must be a variable.");
        return;
    }
    conditions.push_back(std::make_shared<ConditionInfo>(method, left->database.get(), left->Id(), std::move(right)));
}

bool NCondition::Test() const {
    // Each entry is tested on a copy: the stored entries keep no resolved variable.
    auto test = [](const std::shared_ptr<ConditionInfo>& c) {
        // A null entry counts as a failed comparison: it makes And fail, while Or and Not pass
        // over it.
        if (!c) return false;
        ConditionInfo copy = *c;
        return copy.Test();
    };
    switch (mode) {
        case NConditionMode::Always: return true;
        case NConditionMode::Never: return false;
        case NConditionMode::And:
            for (auto& c : conditions)
                if (!test(c)) return false;
            return true;
        case NConditionMode::Or:
            for (auto& c : conditions)
                if (test(c)) return true;
            return false;
        case NConditionMode::Xor:
            for (auto& c : conditions)
                if (!test(c)) return true;
            return false;
        case NConditionMode::Not:
            // Passes when no entry holds: results false, false give true, while false, true give
            // false at the second entry.
            for (auto& c : conditions)
                if (test(c)) return false;
            return true;
    }
    return false;
}

void NCondition::ConditionInfo::Bind(engine::ClassBuilder<ConditionInfo>& b) {
    b.Field("method", &ConditionInfo::method)
        .Field("id", &ConditionInfo::id)
        .Field("database", &ConditionInfo::database)
        .Field("value", &ConditionInfo::value)
        .Method("Test", &ConditionInfo::Test);
}
VANTOR_DEFINE_SYSTEM_TYPE(NCondition::ConditionInfo, "CoreFoundation::NCondition.ConditionInfo", void)

void NCondition::Bind(engine::ClassBuilder<NCondition>& b) {
    b.Field("mode", &NCondition::mode)
        .Field("conditions", &NCondition::conditions)
        .Property("Mode", &NCondition::Mode, &NCondition::set_Mode)
        .Method("Test", &NCondition::Test)
        .Method("Clear", &NCondition::Clear);
}
VANTOR_DEFINE_SYSTEM_TYPE(NCondition, "CoreFoundation::NCondition", void)

}  // namespace vantor::CoreFoundation
