#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Text.h"

namespace vantor::ui {

// The glyph classes rolling and flipping texts step through: 0 numbers, 1 lower case and the rest
// below 256, 2 upper-case letters, 3 code units of 256 and above. Each class has one glyph set.
namespace glyphs {
int ClassOf(char16_t c);
const std::u16string& SetOf(int glyphClass);
std::u16string ToUtf16(std::string_view s);
std::string ToUtf8(std::u16string_view s);

// One position's control word: bits 0-3 wrapped, 4-7 class, 8 and up the next glyph's index.
struct Stepper {
    std::vector<int32_t> words;  // grown, never shrunk
    // Prepares the shown characters for a new target: each position keeps its index when its
    // class is unchanged and the index is still inside the set.
    void Prepare(std::u16string_view target, std::u16string& shown);
    // One glyph step of every position; false when every position already shows its target.
    bool Step(std::u16string_view target, std::u16string& shown);
};
}  // namespace glyphs

// A text whose characters change in place, one glyph step per flipInterval, until they show the
// text set last.
class UIFlipText : public engine::Text {
    VANTOR_OBJECT(UIFlipText, engine::Text)
public:
    UIFlipText() = default;
    float flipInterval = 0.5f;
    float remainTimeToChange = -1;

    void set_text(std::string t) override;
    const std::string& destString() const { return destString_; }
    bool flipping() const { return nextChars_.has_value(); }

protected:
    void Update() override;

private:
    std::string destString_;
    std::u16string dest_;
    std::optional<std::u16string> nextChars_;
    glyphs::Stepper stepper_;
};

}  // namespace vantor::ui
