/*
 * Carries the data of a hide condition, a field name with one or two comparisons, and leaves
 * evaluating it to whoever reads the attribute.
 */
#pragma once
#include <string>

#include "engine/core/TypeInfo.h"
#include "framework/helpers/CoreUtility.h"

namespace vantor::CoreFoundation {

// Editor marker: hide the member when the field `Name` compares with `Value1` (and, with
// `enable2`, also with `Value2`).
class ConditionalHide : public engine::Attribute {
public:
    std::string Name;
    engine::Variant Value1;
    CompareMethod Function1 = CompareMethod::Equal;
    // Set only by the five-argument constructor; while false, Value2 and Function2 hold defaults
    // that carry no condition.
    bool enable2 = false;
    engine::Variant Value2;
    CompareMethod Function2 = CompareMethod::Equal;

    // Leaves Value1 default-constructed, with Equal as the comparison.
    explicit ConditionalHide(std::string fieldName) : Name(std::move(fieldName)) {}
    ConditionalHide(std::string fieldName, engine::Variant value)
        : Name(std::move(fieldName)), Value1(std::move(value)) {}
    // The comparison comes before its value here, as in the two-condition form below.
    ConditionalHide(std::string fieldName, CompareMethod func, engine::Variant value)
        : Name(std::move(fieldName)), Value1(std::move(value)), Function1(func) {}
    ConditionalHide(std::string fieldName, CompareMethod func1, engine::Variant value1, CompareMethod func2,
                    engine::Variant value2)
        : Name(std::move(fieldName)), Value1(std::move(value1)), Function1(func1), enable2(true),
          Value2(std::move(value2)), Function2(func2) {}
};

}  // namespace vantor::CoreFoundation
