#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"

namespace vantor::engine {

// A one-line text field. While it is focused (selected), the characters typed in the frame
// (Input::inputString) come in one UTF-16 unit at a time through the validation callback, which
// may replace a unit or refuse it (0); Backspace deletes the last unit and Return ends the edit.
class InputField : public Selectable,
                   public IPointerClickHandler,
                   public IUpdateSelectedHandler,
                   public ISubmitHandler {
    VANTOR_OBJECT(InputField, Selectable)
public:
    InputField() = default;
    using OnValidateInput = std::function<char16_t(std::string text, int charIndex, char16_t addedChar)>;

    Ref<Text> textComponent;
    int characterLimit = 0;  // 0: no limit (in UTF-16 units)
    OnValidateInput onValidateInput;
    UIEvent<std::string> onValueChanged;
    UIEvent<std::string> onEndEdit;

    std::string text() const;
    void set_text(const std::string& utf8);
    const std::u16string& units() const { return units_; }
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    // Types the units as if the user had, one at a time (what a focused field does each frame).
    void ProcessTyping(std::u16string_view units);

    void OnPointerClick(PointerEventData& e) override;
    void OnUpdateSelected(BaseEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

    static std::u16string ToUtf16(std::string_view utf8);
    // Unpaired surrogates become U+FFFD.
    static std::string ToUtf8(std::u16string_view units);

protected:
    void OnDisable() override;
    // One unit typed: validated, then appended.
    virtual void Append(char16_t c);

private:
    void Changed();
    std::u16string units_;
    bool focused_ = false;
};

}  // namespace vantor::engine
