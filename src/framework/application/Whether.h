#pragma once

namespace vantor::CoreFoundation {

// The ballot handed to the handlers of a vote. And: all must agree (Failed sticks); Or: one
// confirmation is enough (Succeed sticks); Override: the last answer decides.
class Whether {
public:
    enum class Mode : int { And = 0, Or = 1, Override = 2 };

    explicit Whether(bool val) : Value(val), mode(Mode::Override) {}
    Whether(Mode m, bool val) : Value(val), mode(m) {}

    void Failed() {
        if (mode != Mode::Or) Value = false;
    }
    void Succeed() {
        if (mode != Mode::And) Value = true;
    }

    bool Value;
    Mode mode;
};

}  // namespace vantor::CoreFoundation
