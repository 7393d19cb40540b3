/*
 * Changes a text into its new value by running its characters through small glyph sets until each
 * lands on its target. Setting a text stores the target and prepares a working string; Update then
 * moves that string one step per interval and hands it to the base text as UTF-8. Each position's
 * progress outlives its target, so a following text can continue from where the last one stopped.
 */
#include "ui/widgets/RollTexts.h"

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "framework/data/CharClass.h"
#include "framework/helpers/Utf16.h"

namespace vantor::ui {

namespace glyphs {

// Numbers are tested first, so a digit above 255 is still class 0 and rolls through the ASCII
// digits.
int ClassOf(char16_t c) {
    if (CoreFoundation::IsUnicodeNumber(c)) return 0;
    if (c >= 256) return 3;
    return CoreFoundation::IsUnicodeUpper(c) ? 2 : 1;
}

const std::u16string& SetOf(int glyphClass) {
    static const std::u16string sets[] = {u"0123456789", u"abcdefghi", u"ABCDEFGHI", u"玄晶秘录装备武器"};
    return sets[glyphClass & 3];
}

std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    CoreFoundation::ForEachUtf16Unit(s, [&](char16_t u) { out.push_back(u); });
    return out;
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, and ++i skips its second half.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void Stepper::Prepare(std::u16string_view target, std::u16string& shown) {
    // Growing also zeroes the words already held, so a longer target starts its positions from
    // index 0.
    if (words.size() < target.size()) words.assign(target.size(), 0);
    shown.assign(target);
    for (size_t i = 0; i < target.size(); ++i) {
        const int cls = ClassOf(target[i]);
        const std::u16string& set = SetOf(cls);
        const int32_t old = words[i];
        const int32_t oldIndex = old >> 8;
        const int32_t index = ((old >> 4) & 0xF) == cls && oldIndex < int32_t(set.size()) ? oldIndex : 0;
        words[i] = (index << 8) | (cls << 4);
        shown[i] = set[size_t(index)];
    }
}

bool Stepper::Step(std::u16string_view target, std::u16string& shown) {
    bool changed = false;
    for (size_t i = 0; i < target.size() && i < shown.size(); ++i) {
        const char16_t d = target[i];
        if (shown[i] == d) continue;
        int32_t w = words[i];
        const int32_t cls = (w >> 4) & 0xF;
        int32_t index = w >> 8;
        bool wrapped = (w & 0xF) != 0;
        const std::u16string& set = SetOf(cls);
        // A position that stopped on '7' holds index 8; for the target '3' it then shows 8, 9, 0,
        // 1, 2, 3. The wrapped bit ends the search for a character outside its set, such as 'z',
        // which is put in directly after the second run.
        if (index < int32_t(set.size())) {
            shown[i] = set[size_t(index++)];
        } else if (wrapped) {
            shown[i] = d;
        } else {
            shown[i] = set[0];
            index = 1;
            wrapped = true;
        }
        words[i] = (index << 8) | (cls << 4) | (wrapped ? 1 : 0);
        changed = true;
    }
    return changed;
}

}  // namespace glyphs

void UIFlipText::set_text(std::string t) {
    destString_ = std::move(t);
    if (destString_.empty()) return;  // the shown text stays; a running flip ends at its next step
    dest_ = glyphs::ToUtf16(destString_);
    if (!nextChars_) nextChars_.emplace();
    stepper_.Prepare(dest_, *nextChars_);
}

void UIFlipText::Update() {
    if (!nextChars_) return;
    if (remainTimeToChange > 0) {
        remainTimeToChange -= engine::Time::deltaTime();
        return;
    }
    remainTimeToChange = flipInterval;
    // A false Step means the target was already on show, so the flip ends one interval after its
    // last change.
    if (destString_.empty() || !stepper_.Step(dest_, *nextChars_)) {
        nextChars_.reset();
        return;
    }
    // The base setter is called by name, because the override would take this intermediate string
    // as a new target.
    Text::set_text(glyphs::ToUtf8(*nextChars_));
}

VANTOR_DEFINE_TYPE(UIFlipText, "UIFlipText")
void UIFlipText::Bind(engine::ClassBuilder<UIFlipText>& b) {
    b.Field("flipInterval", &UIFlipText::flipInterval).Property("destString", &UIFlipText::destString);
}

}  // namespace vantor::ui
