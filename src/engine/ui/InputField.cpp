/*
 * Holds a field's text as UTF-16 units and converts to and from UTF-8 at its edges. Clicking,
 * submitting or being selected sets the focus flag; while it is set, each selected-update event
 * applies Backspace, then the frame's typed characters, then Return. Typed units pass through
 * ProcessTyping and Append, while set_text replaces the whole text without the validation
 * callback. Both report through Changed, which refreshes the label before it tells listeners.
 * Listeners run script code that may destroy the field, so code that goes on after them checks a
 * Ref to it first.
 */
#include "engine/ui/InputField.h"

#include "engine/runtime/Input.h"
#include "engine/ui/EventSystem.h"

namespace vantor::engine {

// Malformed input never stops the conversion: a stray byte or a sequence cut off by the end of the
// string yields U+FFFD and moves on by one byte.
std::u16string InputField::ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte (0x80 to 0xBF) matches none of the patterns and gives 0.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            ++i;
        } else {
            cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
            bool ok = true;
            for (size_t k = 1; k < n; ++k) {
                auto c = static_cast<unsigned char>(s[i + k]);
                if ((c >> 6) != 2) ok = false;
                cp = (cp << 6) | (c & 0x3F);
            }
            if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
            // After a bad continuation byte only the lead is skipped, so a valid character that
            // follows it is still decoded.
            i += ok ? n : 1;
        }
        if (cp >= 0x10000) {
            // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xF600, whose top ten bits
            // (0x3D) give D83D and whose low ten bits (0x200) give DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string InputField::ToUtf8(std::u16string_view u) {
    std::string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t cp = u[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            // The reverse of the split in ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment steps over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string InputField::text() const { return ToUtf8(units_); }

void InputField::set_text(const std::string& utf8) {
    std::u16string u = ToUtf16(utf8);
    // The limit is applied before the comparison, so a longer text that cuts down to the present
    // one raises no event.
    if (characterLimit > 0 && int(u.size()) > characterLimit) u.resize(size_t(characterLimit));
    if (u == units_) return;
    units_ = std::move(u);
    Changed();
}

void InputField::Changed() {
    if (Text* t = textComponent.get()) t->set_text(ToUtf8(units_));
    onValueChanged.Invoke(ToUtf8(units_));
}

void InputField::ActivateInputField() {
    if (!IsActive() || !IsInteractable()) return;
    focused_ = true;
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject())
        es->SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that deactivates the field again returns at the
    // check above and onEndEdit is not raised twice.
    focused_ = false;
    onEndEdit.Invoke(ToUtf8(units_));
}

void InputField::Append(char16_t c) {
    if (characterLimit > 0 && int(units_.size()) >= characterLimit) return;
    if (onValidateInput) {
        char16_t checked = 0;
        bool ok = false;
        // A failing check refuses the unit (and is logged); typing goes on.
        Lifecycle::Guarded(this, "onValidateInput", [&] {
            // Units are only ever added at the end, so the index passed is the current length. If
            // the callback throws, ok stays false and the unit is dropped.
            checked = onValidateInput(ToUtf8(units_), int(units_.size()), c);
            ok = true;
        });
        if (!ok) return;
        c = checked;
    }
    if (c == 0) return;
    units_.push_back(c);
}

void InputField::ProcessTyping(std::u16string_view typed) {
    if (typed.empty()) return;
    // The copy lets a whole batch raise one change event at the end, and none if every unit was
    // refused.
    std::u16string before = units_;
    Ref<InputField> self(this);
    for (char16_t c : typed) {
        if (!self) return;
        Append(c);
    }
    if (self && units_ != before) Changed();
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData& e) {
    if (!focused_) return;
    // Changed and ProcessTyping run callbacks that may destroy this object, so self is tested
    // before members are touched again.
    Ref<InputField> self(this);
    if (Input::GetKeyDown(KeyCode::Backspace) && !units_.empty()) {
        units_.pop_back();
        Changed();
    }
    if (!self) return;
    const std::string& typed = Input::inputString();
    if (!typed.empty()) ProcessTyping(ToUtf16(typed));
    // Return is handled after the typed characters, so the text given to onEndEdit includes those
    // of the same frame.
    if (self && Input::GetKeyDown(KeyCode::Return)) DeactivateInputField();
    e.Use();
}

void InputField::OnSubmit(BaseEventData&) {
    if (!focused_) ActivateInputField();
}

void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    // Selection by any route starts the edit; the object is already selected here, so the flag is
    // set without going through ActivateInputField.
    if (IsActive() && IsInteractable()) focused_ = true;
}

void InputField::OnDeselect(BaseEventData& e) {
    // Moving the selection elsewhere ends the edit, so onEndEdit is raised here too if the field
    // was focused.
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

void InputField::OnDisable() {
    // Clearing the flag directly drops the focus without raising onEndEdit.
    focused_ = false;
    Selectable::OnDisable();
}

VANTOR_DEFINE_TYPE(InputField, "InputField")
void InputField::Bind(ClassBuilder<InputField>& b) {
    b.Field("textComponent", &InputField::textComponent)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("onValidateInput", &InputField::onValidateInput, PropNone)
        .Property("text", &InputField::text, &InputField::set_text, PropSerialized)
        .Property("isFocused", &InputField::isFocused)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField)
        .Method("ProcessTyping", [](InputField& f, const std::string& utf8) { f.ProcessTyping(ToUtf16(utf8)); })
        .Event(
            "onValueChanged", [](InputField& f, const CallablePtr& c) { f.onValueChanged.AddScript(c); },
            [](InputField& f, const CallablePtr& c) { f.onValueChanged.RemoveScript(c); })
        .Event(
            "onEndEdit", [](InputField& f, const CallablePtr& c) { f.onEndEdit.AddScript(c); },
            [](InputField& f, const CallablePtr& c) { f.onEndEdit.RemoveScript(c); });
}

}  // namespace vantor::engine
